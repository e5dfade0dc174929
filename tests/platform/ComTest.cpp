/*
 * Checks COM start-up per thread, interface queries and reference counting. Apartment cases run as
 * tables of steps on fresh threads, since the mode and the nesting depth belong to the thread. The
 * object tests build small classes on two interfaces, one derived from IDispatch and one not, and
 * read the count from what AddRef and Release return. A flag set by a destructor shows that the
 * last release destroys the object.
 */
#include "bindings/platform/Com.h"

#include <gtest/gtest.h>

#include <thread>
#include <type_traits>
#include <vector>

namespace lumbrava::platform {
namespace {

enum class Op { InitApartment, InitMulti, Uninit };

struct Step {
    Op op;
    HRESULT expected; // ignored for Uninit
    int depthAfter;
};

struct ApartmentCase {
    const char *name;
    std::vector<Step> steps;
};

// A call refused with RPC_E_CHANGED_MODE adds nothing to the depth and needs no matching
// CoUninitialize. In the second case two inits succeed and one is refused, so two uninits bring
// the depth back to 0, after which the thread accepts the other mode. An uninit at depth 0 leaves
// it at 0 rather than making it negative.
const ApartmentCase kApartmentCases[] = {
    {"first then already initialised",
     {{Op::InitApartment, S_OK, 1},
      {Op::InitApartment, S_FALSE, 2},
      {Op::Uninit, 0, 1},
      {Op::Uninit, 0, 0},
      {Op::InitApartment, S_OK, 1},
      {Op::Uninit, 0, 0}}},
    {"multithreaded refuses apartment",
     {{Op::InitMulti, S_OK, 1},
      {Op::InitApartment, RPC_E_CHANGED_MODE, 1},
      {Op::InitMulti, S_FALSE, 2},
      {Op::Uninit, 0, 1},
      {Op::Uninit, 0, 0},
      {Op::InitApartment, S_OK, 1}}},
    {"apartment refuses multithreaded",
     {{Op::InitApartment, S_OK, 1}, {Op::InitMulti, RPC_E_CHANGED_MODE, 1}, {Op::Uninit, 0, 0}}},
    {"uninitialise without init is harmless", {{Op::Uninit, 0, 0}, {Op::InitApartment, S_OK, 1}}},
};

TEST(ComApartment, StatesPerThread) {
    for (const auto &c : kApartmentCases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> failures;
        // A new thread gives each case a clean state, and a case may end above depth 0 because the
        // state goes with the thread. Failures are gathered as text and reported after join, since
        // SCOPED_TRACE applies to the thread that set it and checks made in here would lack the
        // case name.
        std::thread([&] {
            for (std::size_t i = 0; i < c.steps.size(); ++i) {
                const Step &s = c.steps[i];
                HRESULT hr = 0;
                if (s.op == Op::InitApartment)
                    hr = CoInitialize(nullptr);
                else if (s.op == Op::InitMulti)
                    hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
                else
                    CoUninitialize();
                if (s.op != Op::Uninit && hr != s.expected)
                    failures.push_back("step " + std::to_string(i) + ": hr " + std::to_string(hr));
                if (CoInitializeDepth() != s.depthAfter)
                    failures.push_back("step " + std::to_string(i) + ": depth " +
                                       std::to_string(CoInitializeDepth()));
            }
        }).join();
        EXPECT_TRUE(failures.empty()) << ::testing::PrintToString(failures);
    }
}

TEST(ComApartment, ThreadsDoNotShareState) {
    std::thread([] {
        ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
        // Starts as a failure, so S_OK must come from the inner call, which gets its own apartment
        // although the outer thread is multithreaded.
        HRESULT other = E_FAIL;
        std::thread([&] { other = CoInitialize(nullptr); }).join();
        EXPECT_EQ(other, S_OK);
        EXPECT_EQ(CoInitializeDepth(), 1);
    }).join();
}

class IFoo : public IDispatch {
public:
    // This id and IBar's differ in the last byte alone, 8 against 9, so a lookup that compared
    // just part of the id would confuse the two.
    static constexpr IID iid{0x11111111, 0x2222, 0x3333, {1, 2, 3, 4, 5, 6, 7, 8}};
    virtual int foo() = 0;
};
class IBar : public IUnknown {
public:
    static constexpr IID iid{0x11111111, 0x2222, 0x3333, {1, 2, 3, 4, 5, 6, 7, 9}};
};

class Bar : public ComObject<IBar> {};

// The object keeps a reference to the caller's flag and writes to it on destruction, so the flag
// must be declared before the owning pointer and outlive it.
class Foo : public ComObject<IFoo> {
public:
    explicit Foo(bool &destroyed) : destroyed_(destroyed) {}
    ~Foo() override { destroyed_ = true; }
    int foo() override { return 42; }

private:
    bool &destroyed_;
};

TEST(ComObject, QueryInterfaceAnswersOfferedInterfacesOnly) {
    bool destroyed = false;
    {
        ComPtr<Foo> foo = makeCom<Foo>(destroyed);
        // The non-null start value shows that a failed query overwrites the output with null, as
        // COM requires.
        void *out = reinterpret_cast<void *>(1);
        EXPECT_EQ(foo->QueryInterface(IBar::iid, &out), E_NOINTERFACE);
        EXPECT_EQ(out, nullptr);
        EXPECT_EQ(foo->QueryInterface(IFoo::iid, nullptr), E_POINTER);

        // queryInterface returns an owning pointer, so a hit adds a reference. An interface that
        // is not offered, or a null object, gives an empty pointer.
        ComPtr<IFoo> asFoo = queryInterface<IFoo>(foo.get());
        ASSERT_TRUE(asFoo);
        EXPECT_EQ(asFoo->foo(), 42);
        EXPECT_TRUE(queryInterface<IUnknown>(foo.get()));
        EXPECT_TRUE(queryInterface<IDispatch>(foo.get()));
        EXPECT_FALSE(queryInterface<IBar>(foo.get()));
        EXPECT_FALSE(queryInterface<IFoo>(nullptr));
        // asFoo holds one reference; the temporaries above gave theirs back.
        EXPECT_EQ(foo->AddRef(), 3u);
        EXPECT_EQ(foo->Release(), 2u);
        // This takes the count from 2 to 1, so the next AddRef returns 2. foo's own reference goes
        // at the end of the block and runs the destructor.
        asFoo.reset();
        EXPECT_EQ(foo->AddRef(), 2u);
        EXPECT_EQ(foo->Release(), 1u);
    }
    EXPECT_TRUE(destroyed);
}

// IBar derives straight from IUnknown, so the query for IDispatch must fail here, while Foo
// answers it in the test above.
TEST(ComObject, IDispatchOnlyWhenTheInterfaceDerivesFromIt) {
    ComPtr<Bar> bar = makeCom<Bar>();
    EXPECT_TRUE(queryInterface<IBar>(bar.get()));
    EXPECT_TRUE(queryInterface<IUnknown>(bar.get()));
    EXPECT_FALSE(queryInterface<IDispatch>(bar.get()));
}

// Converting copies go to a base interface only; a downcast needs a query.
static_assert(std::is_constructible_v<ComPtr<IFoo>, const ComPtr<Foo> &>);
static_assert(std::is_constructible_v<ComPtr<IUnknown>, const ComPtr<IFoo> &>);
// is_constructible sees the constructor's declaration and not its body, so the refusal has to be a
// constraint there; an error inside the body would still report true.
static_assert(!std::is_constructible_v<ComPtr<Foo>, const ComPtr<IFoo> &>);
static_assert(!std::is_constructible_v<ComPtr<IFoo>, const ComPtr<IUnknown> &>);
static_assert(!std::is_constructible_v<ComPtr<IBar>, const ComPtr<IFoo> &>);

TEST(ComPtr, CountsCopiesMovesAndResets) {
    bool destroyed = false;
    ComPtr<Foo> a = makeCom<Foo>(destroyed);
    // Reads the count without changing it: the pair nets to zero, and Release returns what is
    // left.
    auto count = [&] {
        a->AddRef();
        return a->Release();
    };
    EXPECT_EQ(count(), 1u);
    {
        ComPtr<Foo> b = a;
        EXPECT_EQ(count(), 2u);
        ComPtr<IFoo> up = b; // converting copy
        EXPECT_EQ(count(), 3u);
        // The move hands b's reference to c, so the count stays at 3. Setting c to null gives that
        // reference back and leaves a and up, which makes 2.
        ComPtr<Foo> c = std::move(b);
        EXPECT_FALSE(b);
        EXPECT_EQ(count(), 3u);
        c = nullptr;
        EXPECT_EQ(count(), 2u);
        up = up; // self-assignment keeps the count
        EXPECT_EQ(count(), 2u);
    }
    // Leaving the block releases up; b and c were already empty.
    EXPECT_EQ(count(), 1u);
    a.reset();
    EXPECT_TRUE(destroyed);
}

} // namespace
} // namespace lumbrava::platform
