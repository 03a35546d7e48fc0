#pragma once
// The process environment, the per-user data folder ("$HOME/VEXA/"), the usage-consent
// check and the builder of generated output file names.
#include <string>

namespace OS_UTILS {

// The variable's value; the empty text when it is unset (callers treat empty as unset).
std::string GetEnv(const char* name);
int SetEnv(const std::string& name, const std::string& value);
int UnsetEnv(const std::string& name);

// "HOME" when set and not empty, else the password database's home folder of the real user;
// the empty text when neither is known.
std::string GetHomeDir();
void GetHostName(std::string& name);

// The per-user data folder, the home folder followed by "/VEXA/", created when missing. Both
// names share one cache, built on first use. The empty text when there is no home folder or
// the folder cannot be created.
std::string GetUserDataDir();
std::string GetDataDir();

// True only when the home folder's "brenmar/oplu" begins with the integer 1.
bool IsUsageConsentGiven();

// Rewrites name as folder + "/" + cleaned name + ("VEXA_FRAME_NAME" or a local time stamp)
// + extension; cleaning turns the characters <>:"|?* and NUL into "_". The name's last component
// is shortened (at a UTF-8 character boundary) so that the file name stays 5 bytes below the file
// system's 255, room for a ".part" or "_9999" a writer appends. When the folder cannot be
// created, only the cleaned name remains.
void MakeOutputName(std::string& name, bool addTimeStamp, const std::string& extension,
                    const std::string& folder);

// Rewrites name as the per-user data folder + cleaned name + time stamp + ".log".
void MakeLogFileName(std::string& name);

// Finds a data file given absolute, relative to the per-user data folder, or relative to the
// working folder; on success replaces path by the found one.
bool FindDataFile(std::wstring& path);

// Moves the file into folder (created when missing); true at once when the path already
// begins with the folder.
bool MoveFileToFolder(const std::string& path, const std::string& folder);

// The folder of the first mapped "libVEXA.so" of this process, without its trailing "/".
bool FindLibraryFolder(std::string& folder);

}  // namespace OS_UTILS
