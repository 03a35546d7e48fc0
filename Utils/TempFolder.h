#pragma once
// A private folder for temporary host files (made with mkdtemp on first use, mode 0700), removed
// with everything in it when its owner goes, so no exit path leaves files behind.
#include <string>

class TempFolder {
public:
    TempFolder() = default;
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // The path of a file in the folder; empty when the folder cannot be made.
    std::string File(const std::string& name);
    // Removes one file of the folder, if it is there.
    static void Remove(const std::string& path);
    // For a program about to leave with _exit, which runs no destructor: removes every folder
    // that is still alive now.
    static void RemoveAllBeforeQuickExit();

private:
    std::string path_;
};
