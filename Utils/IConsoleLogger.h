#pragma once
// The console-logger chain: sinks for formatted warnings and errors. Its head lives in the
// singleton registry under "P14IConsoleLogger" so that every module of a process reaches the
// same chain; without the registry a process-local head is used.
#include <string>

class IConsoleLogger {
public:
    virtual ~IConsoleLogger() = default;
    virtual void Log(const char* category, const char* level, const char* function,
                     const char* file, int line, const std::string& text) = 0;

    IConsoleLogger* next = nullptr;
};

// The first logger of the chain, or null. Looks the head up without creating it.
IConsoleLogger* GetConsoleLoggers();

// Appends logger at the end of the chain; creates the registry's head when absent.
void AddConsoleLogger(IConsoleLogger* logger);

// The address of the chain's head pointer; the local head when the registry holds none.
IConsoleLogger** GetConsoleLoggerHead(bool create);

// Hands one formatted warning to every logger of the chain, head first.
void LogToConsoleLoggers(const char* category, const char* level, const char* function,
                         const char* file, int line, const std::string& text);
