#pragma once
// The fatal-signal report and the SIGINT handler. The report is written with
// async-signal-safe calls only: a raw call stack, each frame followed by addr2line's
// location, then the crash callbacks run and the signal is re-raised with the previous
// actions back in place.
#include <functional>
#include <signal.h>
#include <string>

// Installs the report for SIGABRT, SIGSEGV, SIGILL, SIGFPE and SIGSTKFLT. An empty path
// writes to "Dumps/<program>_<time stamp>.dmp.txt" in the per-user data folder. Always true.
bool InstallCrashHandler(const std::string& crashFilePath);
// Puts back the actions that were in force before InstallCrashHandler. Always true.
bool RestoreFatalSignalHandlers();
void OnFatalSignal(int signalNumber, siginfo_t* information, void* context);

// Writes one frame text of the form module(function+offset) [address] as
// "/module : function+offset" (a C function as "function()+offset"), or unchanged when it
// has another form; followed by a line feed. The text is cut up in place. Async-signal-safe:
// mangled names are not demangled.
void PrintCrashFrame(char* frameText, int fd);

// Stores a copy of the callback and calls it on every SIGINT. Always true.
bool InstallInterruptHandler(const std::function<void()>& callback);
void OnInterruptSignal(int signalNumber);
