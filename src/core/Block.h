// platform::Block: a piece of work handed to a queue, a copyable `void()` callable like
// std::function, but holding closures of up to kInlineSize bytes in place: the hops of the
// network code (a few shared pointers and words each) then allocate nothing per block.
#pragma once

#include <cstddef>
#include <functional>
#include <new>
#include <type_traits>
#include <utility>

namespace platform {

class Block {
public:
    // Room for two shared pointers and a few words of captured state; larger closures (or ones
    // that cannot move without throwing) live on the heap, as in std::function.
    static constexpr std::size_t kInlineSize = 80;

    Block() noexcept = default;
    Block(std::nullptr_t) noexcept {}

    template<class F,
             class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, Block>
                                      && !std::is_same_v<std::decay_t<F>, std::nullptr_t>
                                      && std::is_invocable_v<std::decay_t<F>&>>>
    Block(F&& function)
    {
        using Stored = std::decay_t<F>;
        if constexpr (std::is_pointer_v<Stored> || std::is_member_pointer_v<Stored>
                      || isStdFunction<Stored>) {
            if (!function)
                return; // an empty function makes an empty block, as std::function does
        }
        if constexpr (fitsInline<Stored>) {
            ::new (static_cast<void*>(storage_)) Stored(std::forward<F>(function));
            ops_ = &InlineOps<Stored>::table;
        } else {
            *reinterpret_cast<Stored**>(storage_) = new Stored(std::forward<F>(function));
            ops_ = &HeapOps<Stored>::table;
        }
    }

    Block(const Block& other)
    {
        if (other.ops_) {
            other.ops_->copy(storage_, other.storage_);
            ops_ = other.ops_;
        }
    }
    Block(Block&& other) noexcept
    {
        if (other.ops_) {
            other.ops_->move(storage_, other.storage_);
            ops_ = other.ops_;
            other.ops_ = nullptr;
        }
    }
    Block& operator=(const Block& other)
    {
        if (this != &other) {
            Block copy(other);
            *this = std::move(copy);
        }
        return *this;
    }
    Block& operator=(Block&& other) noexcept
    {
        if (this != &other) {
            reset();
            if (other.ops_) {
                other.ops_->move(storage_, other.storage_);
                ops_ = other.ops_;
                other.ops_ = nullptr;
            }
        }
        return *this;
    }
    Block& operator=(std::nullptr_t) noexcept
    {
        reset();
        return *this;
    }
    ~Block() { reset(); }

    explicit operator bool() const noexcept { return ops_ != nullptr; }

    // Calls the closure (which may change its own captured state, as with std::function).
    // Calling an empty block throws std::bad_function_call.
    void operator()() const
    {
        if (!ops_)
            throw std::bad_function_call();
        ops_->invoke(storage_);
    }

    friend bool operator==(const Block& block, std::nullptr_t) noexcept { return !block; }

private:
    struct Ops {
        void (*invoke)(void* storage);
        void (*copy)(void* to, const void* from);
        void (*move)(void* to, void* from); // leaves `from` destroyed
        void (*destroy)(void* storage);
    };

    template<class T>
    struct IsStdFunction : std::false_type {};
    template<class R, class... Args>
    struct IsStdFunction<std::function<R(Args...)>> : std::true_type {};
    template<class T>
    static constexpr bool isStdFunction = IsStdFunction<T>::value;

    template<class T>
    static constexpr bool fitsInline = sizeof(T) <= kInlineSize
        && alignof(T) <= alignof(void*) && std::is_nothrow_move_constructible_v<T>;

    template<class T>
    struct InlineOps {
        static T& get(void* storage) { return *std::launder(reinterpret_cast<T*>(storage)); }
        static void invoke(void* storage) { std::invoke(get(storage)); }
        static void copy(void* to, const void* from)
        {
            ::new (to) T(get(const_cast<void*>(from)));
        }
        static void move(void* to, void* from)
        {
            ::new (to) T(std::move(get(from)));
            get(from).~T();
        }
        static void destroy(void* storage) { get(storage).~T(); }
        static constexpr Ops table{&invoke, &copy, &move, &destroy};
    };

    template<class T>
    struct HeapOps {
        static T*& get(void* storage) { return *reinterpret_cast<T**>(storage); }
        static void invoke(void* storage) { std::invoke(*get(storage)); }
        static void copy(void* to, const void* from)
        {
            *reinterpret_cast<T**>(to) = new T(*get(const_cast<void*>(from)));
        }
        static void move(void* to, void* from) { *reinterpret_cast<T**>(to) = get(from); }
        static void destroy(void* storage) { delete get(storage); }
        static constexpr Ops table{&invoke, &copy, &move, &destroy};
    };

    void reset() noexcept
    {
        if (ops_) {
            const Ops* ops = ops_;
            ops_ = nullptr; // a closure whose destruction drops this block sees it empty
            ops->destroy(storage_);
        }
    }

    const Ops* ops_ = nullptr;
    alignas(void*) mutable unsigned char storage_[kInlineSize];
};

} // namespace platform
