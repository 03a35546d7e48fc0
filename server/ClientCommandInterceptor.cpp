/*
 * Takes IRC_ACTIONS itself, decoding them exactly as the base decoder does, and drops the three
 * ignored codes; every other code goes to ClientCommandDecoder::Consume.
 */
#include "server/ClientCommandInterceptor.h"

#include "server/MessageReader.h"

bool ClientCommandInterceptor::Consume(std::vector<uint8_t>& message)
{
    MessageReader reader(message);
    switch (reader.Code()) {
    case IRC_ACTIONS: {
        std::vector<uint64_t> entries;
        reader.ReadU64List(entries);
        client_->OnActionStates(entries);
        return true;
    }
    case IRC_IGNORED_312:
    case IRC_IGNORED_313:
    case IRC_IGNORED_315:
        return true;
    default:
        return ClientCommandDecoder::Consume(message);
    }
}
