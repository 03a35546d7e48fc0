#pragma once
// What the scheme handlers that reach a measurement server through a TransportTCP share: the
// poll that survives a malformed message, and the rewriting of the transport's failure texts
// into the scheme's own.
#include "config/String.h"

#include <string>

class IConsumer;
class TransportTCP;

// Hands the transport's received messages to the consumer. A malformed message from the peer
// must end the connection, never the program: then false is returned, and the caller reports
// its "connection broken" text and disconnects the transport.
bool PollSchemeTransport(TransportTCP& transport, IConsumer* consumer);

// initFail replaces the transport's "Connection error", broken its "Connection broken"; any
// other text (also one that only begins with those) passes unchanged.
const std::wstring& SchemeStatusText(const std::wstring& text, const Config::String& initFail,
                                     const Config::String& broken);
