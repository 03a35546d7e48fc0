#pragma once
// A TLS server on 127.0.0.1 whose certificate no one trusts: a key and a self-signed
// certificate made for the test with the openssl command (never stored in the tree), served by
// `openssl s_server -www`. Its reports of the handshakes that fail, as they should, are
// discarded.
#include "tests/support/ListeningProcess.h"
#include "tests/support/TempDir.h"

#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

class SelfSignedTlsServer {
public:
    // connections: how many the server accepts before it exits (0: no limit).
    explicit SelfSignedTlsServer(int connections = 0)
        : process_(Arguments(connections), "ACCEPT 127.0.0.1:", ListeningProcess::Errors::Discarded)
    {
    }

    int Port() const { return process_.Port(); }  // 0 when the server did not start
    std::string Url(const std::string& path) const
    {
        return "https://127.0.0.1:" + std::to_string(Port()) + path;
    }
    // True once the server has ended by itself (after its connections) within the limit.
    bool WaitForExit(std::chrono::milliseconds limit) { return process_.WaitForExit(limit); }

private:
    std::vector<std::string> Arguments(int connections) const
    {
        const std::string key = dir_.File("key.pem");
        const std::string certificate = dir_.File("certificate.pem");
        Run({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256",
             "-nodes", "-keyout", key, "-out", certificate, "-days", "1", "-subj", "/CN=127.0.0.1",
             "-addext", "subjectAltName=IP:127.0.0.1"});
        std::vector<std::string> argv = {"openssl",   "s_server", "-accept", "127.0.0.1:0", "-cert",
                                         certificate, "-key",     key,       "-www"};
        if (connections > 0) {
            argv.push_back("-naccept");
            argv.push_back(std::to_string(connections));
        }
        return argv;
    }

    // Runs a command to its end; its output is discarded.
    static void Run(const std::vector<std::string>& argv)
    {
        std::vector<char*> pointers = OS_UTILS::ExecPointers(argv);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        pid_t pid;
        if (posix_spawnp(&pid, argv[0].c_str(), &actions, nullptr, pointers.data(), environ) == 0)
            waitpid(pid, nullptr, 0);
        posix_spawn_file_actions_destroy(&actions);
    }

    TempDir dir_;
    ListeningProcess process_;
};
