#pragma once
#include "config/Var.h"

#include <memory>
#include <optional>

namespace Config {

class Number : public Var, public IVarNumber {
public:
    Number() = default;
    ~Number() override = default;

    int32_t GetType() const override { return VarNumber; }
    IVarNumber* AsNumber() override { return this; }
    const char* GetTypeName() const override { return "number"; }

    // The value as stored: what the settings file, Lua and the editors see and write back.
    double Get() const override { return value_; }
    // An equal value (0.0 over -0.0 included) notifies nobody; NaN always notifies.
    void Set(double value) override;
    Var* GetVar() override { return this; }

    // The range a use of the value may rely on, and the value that stands for one that is not
    // a number or infinite: a setting file or the console may store anything, and the reads
    // below are what the program uses.
    struct Limits {
        double minimum;
        double maximum;
        double fallback;
    };
    void SetLimits(const Limits& limits) { limits_ = limits; }
    const std::optional<Limits>& GetLimits() const { return limits_; }

    // With limits: the value within them, a value that is not finite as the fallback. Without:
    // the value within the editor range of its attributes (NaN gives the minimum), or the value
    // itself when neither is declared.
    double GetInRange() const;
    // The typed reads are of the value within its limits (the stored value without limits).
    float GetFloat() const { return static_cast<float>(Limited()); }
    // Truncated toward zero. NaN gives 0; [2^31, 2^32) keeps its 32-bit pattern so that
    // colour words survive; anything else out of range saturates.
    int32_t GetInt() const;
    // Truncated toward zero; NaN gives 0, out of range saturates.
    int64_t GetInt64() const;
    // A colour setting's word, 0xAABBGGRR, whether stored signed (as the settings file holds
    // opaque colours) or unsigned.
    uint32_t GetColor() const { return static_cast<uint32_t>(GetInt()); }

    Number& SetValue(double value);
    void SetValue(float value) { Set(value); }
    Number& SetInt(int value);

    // Null removes the record; listeners hear OnAttributesChanged even when nothing differs.
    void SetAttributes(const VarAttributes* attributes);
    const VarAttributes* GetAttributes() const { return attributes_.get(); }

private:
    double Limited() const;

    double value_ = 0.0;
    std::unique_ptr<VarAttributes> attributes_;
    std::optional<Limits> limits_;
};

}  // namespace Config
