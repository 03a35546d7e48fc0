#pragma once
#include "server/ClientCommandDecoder.h"

// The decoder a scheme handler installs: the place where a scheme could take codes over
// before the base decoder. It changes nothing observable.
class ClientCommandInterceptor : public ClientCommandDecoder {
public:
    using ClientCommandDecoder::ClientCommandDecoder;

    bool Consume(std::vector<uint8_t>& message) override;
};
