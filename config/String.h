/*
 * String is the text variable. Its wide value is the stored form, UTF-8 is derived on request, and
 * an optional StringAttributes record is owned by each variable.
 */
#pragma once
#include "config/Var.h"

#include <memory>
#include <string>

namespace Config {

class String : public Var, public IVarString {
public:
    String() = default;
    ~String() override = default;

    int32_t GetType() const override { return VarString; }
    IVarString* AsString() override { return this; }
    const char* GetTypeName() const override { return "string"; }

    const wchar_t* Get() const override { return value_.c_str(); }
    // Not const, because it rewrites the UTF-8 buffer; a pointer returned by an earlier call may
    // no longer be valid.
    const char* GetUtf8() override;
    // Notifies every listener, also when the text is unchanged.
    void Set(const wchar_t* value) override;
    Var* GetVar() override { return this; }

    // The reference follows value_, so it shows the text of any later Set.
    const std::wstring& GetValue() const { return value_; }
    String& SetValue(const std::wstring& value);

    // Null removes the record; otherwise the attributes are copied into the existing record.
    // Listeners are notified in every case.
    void SetAttributes(const StringAttributes* attributes);
    const StringAttributes* GetAttributes() const { return attributes_.get(); }

private:
    std::wstring value_;
    std::string utf8_;
    std::unique_ptr<StringAttributes> attributes_;
};

}  // namespace Config
