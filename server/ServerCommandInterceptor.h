#pragma once
#include "server/ServerCommandEncoder.h"

// The encoder a scheme handler installs: the place where a scheme could alter actions and
// log-output commands. It alters nothing.
class ServerCommandInterceptor : public ServerCommandEncoder {
public:
    using ServerCommandEncoder::ServerCommandEncoder;

    void PerformAction(uint32_t actionId) override;
    void SetLogOutput(bool toStdout, bool toStderr) override;
};
