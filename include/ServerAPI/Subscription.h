#pragma once
// Listener lists whose registrations are owned handles: destroying the handle removes the
// listener. Walks tolerate any registration being added or removed during delivery.
#include <cstddef>
#include <list>
#include <memory>

class Subscription {
public:
    virtual ~Subscription() = default;
};

template <class Listener> class ListenerList {
public:
    using Node = typename std::list<Listener*>::iterator;

    ListenerList() = default;
    ListenerList(const ListenerList&) = delete;
    ListenerList& operator=(const ListenerList&) = delete;

    Node PushBack(Listener* l)
    {
        ++size_;
        return items_.insert(items_.end(), l);
    }
    Node PushFront(Listener* l)
    {
        ++size_;
        return items_.insert(items_.begin(), l);
    }

    // A node removed while a walk is running is only emptied; the walk skips it and the
    // outermost walk frees it, so no walk ever stands on a freed node.
    void Remove(Node node)
    {
        --size_;
        if (walks_ == 0) {
            items_.erase(node);
            return;
        }
        *node = nullptr;
        holes_ = true;
    }

    size_t Size() const { return size_; }
    bool Empty() const { return size_ == 0; }

    // Calls f(listener) for each listener in list order; listeners added during the walk at
    // the end are reached by it, those added at the front are not.
    template <class F> void ForEach(F&& f)
    {
        WalkGuard guard(*this);
        for (auto it = items_.begin(); it != items_.end(); ++it) {
            if (*it) f(**it);
        }
    }

private:
    struct WalkGuard {
        explicit WalkGuard(ListenerList& l) : list(l) { ++list.walks_; }
        ~WalkGuard()
        {
            if (--list.walks_ == 0 && list.holes_) {
                list.items_.remove(nullptr);
                list.holes_ = false;
            }
        }
        ListenerList& list;
    };

    std::list<Listener*> items_;
    size_t size_ = 0;
    unsigned walks_ = 0;
    bool holes_ = false;
};

// The registration of one listener in a ListenerList; the list must outlive it.
template <class Listener> class SubscriptionImpl final : public Subscription {
public:
    SubscriptionImpl(ListenerList<Listener>& list, typename ListenerList<Listener>::Node node)
        : list_(list),
          node_(node)
    {
    }
    ~SubscriptionImpl() override { list_.Remove(node_); }

    static std::unique_ptr<Subscription> Append(ListenerList<Listener>& list, Listener* l)
    {
        return std::make_unique<SubscriptionImpl>(list, list.PushBack(l));
    }
    static std::unique_ptr<Subscription> Prepend(ListenerList<Listener>& list, Listener* l)
    {
        return std::make_unique<SubscriptionImpl>(list, list.PushFront(l));
    }

private:
    ListenerList<Listener>& list_;
    typename ListenerList<Listener>::Node node_;
};
