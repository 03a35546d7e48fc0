/*
 * Helpers for handlers built on a TransportTCP: a poll that turns a malformed message into a false
 * result, and a whole-text swap of the transport's two failure texts.
 */
#include "server/SchemeTransport.h"

#include "ServerAPI/InvalidBufferFormat.h"
#include "Utils/TransportTCP.h"
#include "config/MessageCatalogue.h"

bool PollSchemeTransport(TransportTCP& transport, IConsumer* consumer)
{
    try {
        transport.Poll(consumer);
    } catch (const InvalidBufferFormat&) {
        return false;
    }
    return true;
}

const std::wstring& SchemeStatusText(const std::wstring& text, const Config::String& initFail,
                                     const Config::String& broken)
{
    if (text == g_strOrv.transport.conn_error->GetValue()) return initFail.GetValue();
    if (text == g_strOrv.transport.conn_broken->GetValue()) return broken.GetValue();
    return text;
}
