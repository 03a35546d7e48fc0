#pragma once
// Names of the files that captures and CSV exports generate from what the server reports.
#include <string>

class ServerAPI;

// The name of the server's current application; empty when there is none or it isn't listed.
std::wstring GetCurrentApplicationName(ServerAPI& server);

// A peer-supplied name as one UTF-8 path component: "/", "\" and control bytes (NUL among them)
// become "_", and a name of only dots ("." or "..") has its dots replaced too, so the name can't
// leave the output folder or end the path early. Bidirectional embeddings, overrides and isolates
// (U+202A-U+202E, U+2066-U+2069) are dropped, so the name can't disguise the extension.
std::string ToFileNameComponent(const std::wstring& name);

// The file that "csv_export()" without a path writes: the current application's name with a time
// stamp (or VEXA_FRAME_NAME) and ".csv", in the per-user data folder, or in the server's output
// folder for a local server when that is an absolute path to an existing folder.
std::string MakeDefaultExportPath(ServerAPI& server);
