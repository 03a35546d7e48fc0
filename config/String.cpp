#include "config/String.h"

#include "config/Utf8.h"

#include <stdexcept>

namespace Config {

const char* String::GetUtf8()
{
    m_utf8 = Utf8::FromWide(m_value);
    return m_utf8.c_str();
}

void String::Set(const wchar_t* value)
{
    if (!value) throw std::logic_error("null text");
    m_value = value;
    ForwardValueChanged(this);
}

String& String::SetValue(const std::wstring& value)
{
    m_value = value;
    ForwardValueChanged(this);
    return *this;
}

void String::SetAttributes(const StringAttributes* attributes)
{
    if (!attributes) {
        m_attributes.reset();
    } else if (m_attributes) {
        *m_attributes = *attributes;
    } else {
        m_attributes = std::make_unique<StringAttributes>(*attributes);
    }
    ForwardAttributesChanged(this);
}

}  // namespace Config
