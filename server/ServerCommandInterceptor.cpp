/*
 * Both overrides pass their arguments unchanged to the encoder, so the messages match the base's.
 */
#include "server/ServerCommandInterceptor.h"

void ServerCommandInterceptor::PerformAction(uint32_t actionId)
{
    ServerCommandEncoder::PerformAction(actionId);
}

void ServerCommandInterceptor::SetLogOutput(bool toStdout, bool toStderr)
{
    ServerCommandEncoder::SetLogOutput(toStdout, toStderr);
}
