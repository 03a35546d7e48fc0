/*
 * String keeps its text as a wide string and notifies every listener on each write, even when the
 * text is unchanged; GetUtf8 converts the text anew on each call.
 */
#include "config/String.h"

#include "config/Utf8.h"

#include <stdexcept>

namespace Config {

const char* String::GetUtf8()
{
    // The returned pointer lives in utf8_ and is replaced by the next call.
    utf8_ = Utf8::FromWide(value_);
    return utf8_.c_str();
}

void String::Set(const wchar_t* value)
{
    if (!value) throw std::logic_error("null text");
    value_ = value;
    ForwardValueChanged(this);
}

String& String::SetValue(const std::wstring& value)
{
    value_ = value;
    ForwardValueChanged(this);
    return *this;
}

void String::SetAttributes(const StringAttributes* attributes)
{
    if (!attributes) {
        attributes_.reset();
    } else if (attributes_) {
        *attributes_ = *attributes;
    } else {
        attributes_ = std::make_unique<StringAttributes>(*attributes);
    }
    ForwardAttributesChanged(this);
}

}  // namespace Config
