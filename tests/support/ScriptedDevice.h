#pragma once
// A minimal scripted Android device for the in-process adb stand-in: answers the device
// commands of initialisation, listing, injection and server start, so that device chains run
// inside a test without child processes and time limits can be crossed by large frame times.
#include "tests/support/ScriptedStream.h"
#include "tests/support/TempDir.h"

#include <string>
#include <vector>

namespace test {

struct ScriptedDevice {
    bool rooted = false;
    std::string appList =
        "[com.a/.Main][Game A][Games][Debuggable][Internet][Launcher][x86]End of list.";
    std::string ps = "USER PID PPID NAME\n";
    std::string serverFiles = "No such file or directory\n";  // answer of "ls" for server files
    ScriptedReply forward;
    std::vector<std::string> shellCalls;  // device command texts, in order

    ScriptedReply Answer(const std::vector<std::string>& args)
    {
        if (args == std::vector<std::string>{"version"})
            return {"Android Debug Bridge version 1.0.41\n"};
        if (args.size() >= 5 && args[2] == "pull") {
            if (args[3].find("applist") != std::string::npos) WriteFileBytes(args[4], appList);
            return {"1 file pulled\n"};
        }
        if (args.size() >= 3 && args[2] == "forward") return forward;
        if (args.size() < 4 || args[2] != "shell") return {};
        const std::string& text = args[3];
        shellCalls.push_back(text);
        auto is = [&text](const char* prefix) {
            return text.compare(0, std::string(prefix).size(), prefix) == 0;
        };
        if (is("cat /proc/cpuinfo"))
            return {"processor : 0\ncore id : 0\n\nprocessor : 1\ncore id : 1\n"};
        if (is("am get-current-user")) return {"0\n"};
        if (is("dumpsys power")) return {"mUserActivityTimeoutOverrideFromWindowManager=-1\n"};
        if (is("id"))
            return {rooted ? "uid=0(root) gid=0(root)\n" : "uid=2000(shell) gid=2000(shell)\n"};
        if (is("getprop ro.debuggable")) return {"0\n"};
        if (is("su -c")) return {"/system/bin/sh: su: not found\n", 127};
        if (is("getenforce")) return {"Permissive\n"};
        if (is("cat /sys/devices/system/cpu/cpu0/cpufreq/scaling_available_frequencies"))
            return {"300 600 900\n"};
        if (is("getprop ro.build.version.release")) return {"9\n"};
        if (is("cat /data/data/com.brenmar.vexa.packageinfo/files/version.txt"))
            return {"20.1.1582212073\n"};
        if (is("am start")) return {"Starting: Intent { act=android.intent.action.MAIN }\n"};
        if (is("ps")) return {ps};
        if (is("ls"))
            return {serverFiles, serverFiles.find("No such") == std::string::npos ? 0 : 1};
        return {};
    }
};

}  // namespace test
