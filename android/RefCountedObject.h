#pragma once
// The weak self-reference through which an Android object hands out std::shared_ptr to
// itself. Objects are made by factories that return a std::shared_ptr, so the first owner
// adopts them and GetRef only ever shares that ownership.
#include <memory>

template <class T> class RefCountedObject : public std::enable_shared_from_this<T> {
public:
    std::shared_ptr<T> GetRef() { return this->shared_from_this(); }
    std::shared_ptr<const T> GetRef() const { return this->shared_from_this(); }

protected:
    RefCountedObject() = default;
    ~RefCountedObject() = default;
};
