#pragma once
#include "config/Var.h"

#include <memory>

namespace Config {

class Number : public Var, public IVarNumber {
public:
    Number() = default;
    ~Number() override = default;

    int32_t GetType() const override { return VarNumber; }
    IVarNumber* AsNumber() override { return this; }
    const char* GetTypeName() const override { return "number"; }

    double Get() const override { return value_; }
    // An equal value (0.0 over -0.0 included) notifies nobody; NaN always notifies.
    void Set(double value) override;
    Var* GetVar() override { return this; }

    float GetFloat() const { return static_cast<float>(value_); }
    // Truncated toward zero. NaN gives 0; [2^31, 2^32) keeps its 32-bit pattern so that
    // colour words survive; anything else out of range saturates.
    int32_t GetInt() const;
    // Truncated toward zero; NaN gives 0, out of range saturates.
    int64_t GetInt64() const;
    // The value within the editor range of its attributes (NaN gives the minimum), for values
    // whose use breaks outside it (divisors); the value itself when no range is declared.
    double GetInRange() const;

    Number& SetValue(double value);
    void SetValue(float value) { Set(value); }
    Number& SetInt(int value);

    // Null removes the record; listeners hear OnAttributesChanged even when nothing differs.
    void SetAttributes(const VarAttributes* attributes);
    const VarAttributes* GetAttributes() const { return attributes_.get(); }

private:
    double value_ = 0.0;
    std::unique_ptr<VarAttributes> attributes_;
};

}  // namespace Config
