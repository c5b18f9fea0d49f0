// Intrusive smart pointers: counts, ownership transfer through base classes,
// weak pointers and the alignment of the allocation.
#include <gtest/gtest.h>

#include <cstdint>

#include "smartptr"

namespace {

// Destructors append their names here, so a test can check how many ran, when, and in what order.
struct Tracker {
    static std::string log;
};
std::string Tracker::log;

struct Base {
    explicit Base(int v) : value(v) {}
    // Must be virtual: the last owner of a Derived may be a pointer to Base, and ~Derived has to
    // run then too.
    virtual ~Base() { Tracker::log += "~Base "; }
    int value;
};

struct Derived : Base {
    explicit Derived(int v) : Base(v) {}
    ~Derived() override { Tracker::log += "~Derived "; }
};

struct alignas(16) Wide {
    double a, b;
    long double c;
};

class SmartPtrTest : public ::testing::Test {
protected:
    // The log is static and outlives each test, so text from an earlier test would otherwise
    // remain.
    void SetUp() override { Tracker::log.clear(); }
};

TEST_F(SmartPtrTest, CountsFollowCopiesAndTheLastReleaseDestroysOnce) {
    Base* raw = Qor::smartNew<Base>(7);
    // A new object carries MAGIC in place of a count until the first SmartPtr adopts it and sets
    // the count to 1.
    EXPECT_EQ(Qor::smartCount(raw), Qor::MAGIC);
    {
        Qor::SmartPtr<Base> a(raw);
        EXPECT_EQ(a.useCount(), 1);
        {
            Qor::SmartPtr<Base> b(a);
            Qor::SmartPtr<Base> c = a;
            EXPECT_EQ(a.useCount(), 3);
            EXPECT_EQ(c->value, 7);
        }
        EXPECT_EQ(a.useCount(), 1);
        EXPECT_EQ(Tracker::log, "");
    }
    EXPECT_EQ(Tracker::log, "~Base ");  // exactly once; the leak checker sees the block freed
}

TEST_F(SmartPtrTest, DerivedThroughBaseSharesOneCount) {
    Qor::SmartPtr<Derived> d(Qor::smartNew<Derived>(3));
    {
        Qor::SmartPtr<Base> b(d);
        EXPECT_EQ(d.useCount(), 2);
        EXPECT_EQ(b.get(), d.get());
        // Dropping the original pointer takes the shared count from 2 to 1, so the object lives on
        // through the Base pointer.
        d = nullptr;
        EXPECT_EQ(b.useCount(), 1);
        EXPECT_EQ(Tracker::log, "");
    }
    EXPECT_EQ(Tracker::log, "~Derived ~Base ");
}

TEST_F(SmartPtrTest, Assignment) {
    Qor::SmartPtr<Base> a(Qor::smartNew<Base>(1));
    Qor::SmartPtr<Base>& alias = a;
    // The count is 1 here, so releasing the old target before securing the new one would destroy
    // the object being assigned.
    a = alias;  // self-assignment
    EXPECT_EQ(a.useCount(), 1);
    EXPECT_EQ(a->value, 1);

    Qor::SmartPtr<Base> b(Qor::smartNew<Base>(2));
    Qor::SmartPtr<Base> keep = b;
    a = b;  // the last pointer to 1 is overwritten
    EXPECT_EQ(Tracker::log, "~Base ");
    EXPECT_EQ(b.useCount(), 3);
    Qor::SmartPtr<Derived> d(Qor::smartNew<Derived>(4));
    // Moves a from object 2 to object 4: the count of 2 falls from 3 (a, b, keep) to 2, and that
    // of 4 rises to 2.
    a = d;
    EXPECT_EQ(d.useCount(), 2);
    EXPECT_EQ(b.useCount(), 2);
    EXPECT_TRUE(a == d);
    EXPECT_FALSE(Qor::SmartPtr<Base>());
}

TEST_F(SmartPtrTest, WeakPointerDoesNotCountUntilPromoted) {
    Qor::SmartPtr<Base> a(Qor::smartNew<Base>(9));
    Qor::WeakPtr<Base> w(a);
    Qor::WeakPtr<Base> w2 = w;
    EXPECT_EQ(a.useCount(), 1);
    EXPECT_EQ(w2->value, 9);
    {
        Qor::SmartPtr<Base> back(w);
        EXPECT_EQ(a.useCount(), 2);
    }
    EXPECT_EQ(a.useCount(), 1);
    // Braces are needed: with parentheses this line would declare a function.
    Qor::SmartPtr<Base> fromNull{Qor::WeakPtr<Base>()};
    EXPECT_TRUE(fromNull.isNull());
}

TEST_F(SmartPtrTest, ObjectsAreAlignedWithTheCountDirectlyBefore) {
    for (int i = 0; i < 8; ++i) {
        Qor::SmartPtr<Wide> w(Qor::smartNew<Wide>());
        EXPECT_EQ(reinterpret_cast<uintptr_t>(w.get()) % 16, 0u);
        // The count is an int in the 4 bytes just before the object, and w is the sole owner, so
        // it reads 1.
        EXPECT_EQ(*reinterpret_cast<int*>(reinterpret_cast<char*>(w.get()) - 4), 1);
        void* raw = Qor::smartAlloc(1 + i);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(raw) % 16, 0u);
        EXPECT_EQ(Qor::smartCount(raw), Qor::MAGIC);
        // No SmartPtr adopted this block, so it has to be freed by hand.
        Qor::smartFree(raw);
    }
}

TEST_F(SmartPtrTest, WrappingTwiceIsCaught) {
    Base* raw = Qor::smartNew<Base>(1);
    Qor::SmartPtr<Base> a(raw);
    // The count is already 1 and no longer MAGIC, so adopting the raw pointer again aborts. The
    // death test runs in a child process, leaving a intact here.
    EXPECT_DEATH({ Qor::SmartPtr<Base> b(raw); }, "MAGIC");
}

}  // namespace
