#pragma once
// The listener list behind every Android object that announces events. Notification stays
// correct while listeners subscribe or unsubscribe (themselves or others) during delivery and
// while notifications of the same object nest. Main thread only; nothing is locked.
#include <algorithm>
#include <list>
#include <memory>
#include <vector>

namespace Android {

// An owned handle; destroying it ends the subscription.
class Subscription {
public:
    virtual ~Subscription() = default;
};

template <class L> class ListenableObject;

template <class L> class IListenableObject {
public:
    virtual std::unique_ptr<Subscription> Subscribe(L* listener) = 0;

protected:
    ~IListenableObject() = default;
};

template <class L> class SubscriptionHandle final : public Subscription {
public:
    SubscriptionHandle(L* listener, ListenableObject<L>* owner) : listener_(listener), owner_(owner)
    {
    }
    SubscriptionHandle(const SubscriptionHandle&) = delete;
    SubscriptionHandle& operator=(const SubscriptionHandle&) = delete;
    ~SubscriptionHandle() override
    {
        if (listener_) owner_->Unsubscribe(this);
    }

private:
    friend class ListenableObject<L>;
    L* listener_;  // null once the list is gone
    ListenableObject<L>* owner_;
};

template <class L> class ListenableObject : public virtual IListenableObject<L> {
public:
    ListenableObject(const ListenableObject&) = delete;
    ListenableObject& operator=(const ListenableObject&) = delete;

    std::unique_ptr<Subscription> Subscribe(L* listener) override
    {
        auto handle = std::make_unique<SubscriptionHandle<L>>(listener, this);
        listeners_.push_back(handle.get());
        return handle;
    }

    // Calls op on every listener in subscription order. Arguments are passed as lvalues, so a
    // by-value std::shared_ptr parameter gives every listener its own reference.
    template <class... Params, class... Args>
    void Notify(void (L::*op)(Params...), const Args&... args)
    {
        walks_.push_back(listeners_.begin());
        try {
            while (walks_.back() != listeners_.end()) {
                SubscriptionHandle<L>* handle = *walks_.back();
                if (!handle) {
                    ++walks_.back();
                    continue;
                }
                (handle->listener_->*op)(args...);
                // Nested walks may have grown and shrunk the stack in between.
                StepPast(walks_.size() - 1);
            }
        } catch (...) {
            if (walks_.back() != listeners_.end() && !*walks_.back()) StepPast(walks_.size() - 1);
            walks_.pop_back();
            throw;
        }
        walks_.pop_back();
    }

protected:
    ListenableObject() = default;
    ~ListenableObject()
    {
        for (SubscriptionHandle<L>* handle : listeners_)
            if (handle) handle->listener_ = nullptr;
    }

private:
    using Node = typename std::list<SubscriptionHandle<L>*>::iterator;
    friend class SubscriptionHandle<L>;

    bool IsWalked(Node node) const
    {
        return std::find(walks_.begin(), walks_.end(), node) != walks_.end();
    }

    // Moves walk `index` to the next node; frees the node it left when its subscription was
    // destroyed meanwhile and no other walk stands on it.
    void StepPast(size_t index)
    {
        Node node = walks_[index]++;
        if (!*node && !IsWalked(node)) listeners_.erase(node);
    }

    void Unsubscribe(SubscriptionHandle<L>* handle)
    {
        auto node = std::find(listeners_.begin(), listeners_.end(), handle);
        if (node == listeners_.end()) return;
        if (IsWalked(node))
            *node = nullptr;  // the walk standing on it frees it when it moves on
        else
            listeners_.erase(node);
    }

    std::list<SubscriptionHandle<L>*> listeners_;
    std::vector<Node> walks_;  // one position per notification in progress, innermost last
};

}  // namespace Android
