#pragma once
// The component-object stand-in: interface ids, reference-counted objects with interface
// queries, a counted smart pointer, and the per-thread apartment state of CoInitialize.

#include <atomic>
#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>

namespace lumbrava::platform {

using HRESULT = std::int32_t;

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
inline constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
// The thread already runs in another apartment model.
inline constexpr HRESULT RPC_E_CHANGED_MODE = static_cast<HRESULT>(0x80010106u);

inline constexpr bool Succeeded(HRESULT hr) {
    return hr >= 0;
}
inline constexpr bool Failed(HRESULT hr) {
    return hr < 0;
}

// A 128-bit identifier, as interface ids and material section names use.
struct Guid {
    std::uint32_t data1 = 0;
    std::uint16_t data2 = 0;
    std::uint16_t data3 = 0;
    std::uint8_t data4[8] = {};

    friend constexpr bool operator==(const Guid &, const Guid &) = default;
};
using IID = Guid;

// The root of every interface: reference counting and interface queries.
class IUnknown {
public:
    // Stores an added reference to the interface `iid` in *out and returns S_OK, or stores
    // null and returns E_NOINTERFACE (E_POINTER when out is null).
    virtual HRESULT QueryInterface(const IID &iid, void **out) = 0;
    virtual std::uint32_t AddRef() = 0;
    virtual std::uint32_t Release() = 0;

    static constexpr IID iid{0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

protected:
    virtual ~IUnknown() = default;
};

// The automation base the editor hands to the entry points.
class IDispatch : public IUnknown {
public:
    static constexpr IID iid{0x00020400, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
};

// Implements reference counting and QueryInterface for a class deriving from the listed
// interfaces (each with a static `iid`); IUnknown is answered too, and IDispatch when the
// first interface derives from it.
// Objects start with a count of 0: wrap them in a ComPtr at once.
template <class... Interfaces> class ComObject : public Interfaces... {
public:
    HRESULT QueryInterface(const IID &iid, void **out) override {
        if (out == nullptr)
            return E_POINTER;
        *out = nullptr;
        if (!(find<Interfaces>(iid, out) || ...)) {
            using Primary = typename First<Interfaces...>::type;
            if (iid == IUnknown::iid)
                *out = static_cast<IUnknown *>(first());
            else if constexpr (std::is_base_of_v<IDispatch, Primary>) {
                if (iid != IDispatch::iid)
                    return E_NOINTERFACE;
                *out = static_cast<IDispatch *>(first());
            } else
                return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    std::uint32_t AddRef() override { return ++refs_; }
    std::uint32_t Release() override {
        const std::uint32_t left = --refs_;
        if (left == 0)
            delete this;
        return left;
    }

protected:
    ComObject() = default;
    ComObject(const ComObject &) = delete;
    ComObject &operator=(const ComObject &) = delete;

private:
    template <class I> bool find(const IID &iid, void **out) {
        if (iid != I::iid)
            return false;
        *out = static_cast<I *>(this);
        return true;
    }
    template <class I, class...> struct First { using type = I; };
    auto *first() { return static_cast<typename First<Interfaces...>::type *>(this); }

    std::atomic<std::uint32_t> refs_{0};
};

// A counted reference: adds a reference when it takes a raw pointer (unless adopted),
// releases it when it lets go.
template <class T> class ComPtr {
public:
    ComPtr() = default;
    ComPtr(std::nullptr_t) {}
    ComPtr(T *p) : p_(p) {
        if (p_)
            p_->AddRef();
    }
    ComPtr(const ComPtr &o) : ComPtr(o.p_) {}
    ComPtr(ComPtr &&o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    // Only towards a base interface; anything else goes through queryInterface.
    template <class U>
    requires std::is_convertible_v<U *, T *> ComPtr(const ComPtr<U> &o) : ComPtr(o.get()) {}
    ~ComPtr() { reset(); }

    ComPtr &operator=(ComPtr o) noexcept {
        std::swap(p_, o.p_);
        return *this;
    }

    // Takes over a reference the caller already owns (as QueryInterface hands out).
    static ComPtr adopt(T *p) {
        ComPtr r;
        r.p_ = p;
        return r;
    }

    void reset() {
        if (p_)
            std::exchange(p_, nullptr)->Release();
    }
    T *get() const { return p_; }
    T *operator->() const { return p_; }
    T &operator*() const { return *p_; }
    explicit operator bool() const { return p_ != nullptr; }
    friend bool operator==(const ComPtr &a, const ComPtr &b) { return a.p_ == b.p_; }
    friend bool operator==(const ComPtr &a, std::nullptr_t) { return a.p_ == nullptr; }

private:
    T *p_ = nullptr;
};

// Creates a ComObject-derived object and holds the first reference.
template <class T, class... Args> ComPtr<T> makeCom(Args &&...args) {
    return ComPtr<T>(new T(std::forward<Args>(args)...));
}

// Queries `from` for interface I. An empty result means the object does not offer it
// (or `from` is null).
template <class I> ComPtr<I> queryInterface(IUnknown *from) {
    void *out = nullptr;
    if (from == nullptr || Failed(from->QueryInterface(I::iid, &out)))
        return {};
    return ComPtr<I>::adopt(static_cast<I *>(out));
}

inline constexpr std::uint32_t COINIT_APARTMENTTHREADED = 0x2;
inline constexpr std::uint32_t COINIT_MULTITHREADED = 0x0;

// Enters the calling thread into the single-threaded apartment. S_OK the first time,
// S_FALSE when it already is (each success must be paired with one CoUninitialize),
// RPC_E_CHANGED_MODE when the thread was entered multithreaded.
HRESULT CoInitialize(void *reserved);
HRESULT CoInitializeEx(void *reserved, std::uint32_t model);
// Undoes one successful CoInitialize of this thread.
void CoUninitialize();
// How many successful initialisations of this thread are not yet undone (for tests).
int CoInitializeDepth();

} // namespace lumbrava::platform
