#pragma once
// Intrusive reference counting. A shared object lives in a block from the C heap
// whose 32-bit count word sits directly before the object, so a raw pointer is
// enough to reach the count and no separate control block exists.
//
//   [ padding ........ | count ][ object ... ]
//   ^ malloc'ed block   ^ obj-4  ^ obj (aligned to SMART_HEADER)
//
// The header is padded to 16 bytes so that the object keeps malloc's alignment
// (good for any type on x86-64); the count word stays right in front of it.
// Counts are plain ints: a shared object is used by one thread at a time.
#include <cstdio>
#include <cstddef>
#include <cstdlib>
#include <new>
#include <type_traits>
#include <utility>

namespace Qor {

// Count word of a block that is allocated but not yet owned by any SmartPtr.
static const int MAGIC = 0x12F0237;
// Bytes in front of every object; keeps the object 16-byte aligned.
static const std::size_t SMART_HEADER = 16;

// Raw memory for one shared object of `size` bytes with MAGIC in its count
// word; construct the object in place at the returned address. Null when the
// heap is exhausted.
inline void* smartAlloc(std::size_t size) {
    char* block = static_cast<char*>(std::malloc(size + SMART_HEADER));
    if (!block) return nullptr;
    char* obj = block + SMART_HEADER;
    reinterpret_cast<int*>(obj)[-1] = MAGIC;
    return obj;
}

// Gives the whole block of a smart-allocated object back to the C heap
// (the object must already be destroyed).
inline void smartFree(void* obj) {
    if (obj) std::free(static_cast<char*>(obj) - SMART_HEADER);
}

// The count word of a smart-allocated object (MAGIC while not yet owned).
inline int& smartCount(const void* obj) {
    return const_cast<int*>(static_cast<const int*>(obj))[-1];
}

// Allocates and constructs a T in one step: `smartNew<Texture>(args...)`.
// The result carries MAGIC until it is handed to a SmartPtr.
template <class T, class... Args>
T* smartNew(Args&&... args) {
    static_assert(alignof(T) <= SMART_HEADER, "type needs more alignment than the smart header gives");
    void* mem = smartAlloc(sizeof(T));
    if (!mem) return nullptr;
    return new (mem) T(std::forward<Args>(args)...);
}

template <class T> class WeakPtr;

template <class T>
class SmartPtr {
public:
    SmartPtr() : _myptr(nullptr) {}
    SmartPtr(std::nullptr_t) : _myptr(nullptr) {}

    // Takes ownership of a fresh object from smartAlloc/smartNew. Wrapping the
    // same object twice, or one made any other way, is a programming error.
    explicit SmartPtr(T* p) : _myptr(p) {
        // Checked in every build: a second wrap would free the object twice.
        if (!(_myptr==NULL || *((int*)_myptr-1)==MAGIC)) ownershipFailure();
        if (_myptr) smartCount(_myptr) = 1;
    }

    SmartPtr(const SmartPtr& o) : _myptr(o._myptr) { grab(); }

    // From a pointer to a derived class: the count word is shared.
    template <class U, class = typename std::enable_if<std::is_convertible<U*, T*>::value>::type>
    SmartPtr(const SmartPtr<U>& o) : _myptr(o.get()) { grab(); }

    // From a weak pointer: takes a new reference (no MAGIC test).
    SmartPtr(const WeakPtr<T>& w) : _myptr(w.get()) { grab(); }

    ~SmartPtr() { release(); }

    SmartPtr& operator=(const SmartPtr& o) { return assign(o._myptr); }

    template <class U, class = typename std::enable_if<std::is_convertible<U*, T*>::value>::type>
    SmartPtr& operator=(const SmartPtr<U>& o) { return assign(o.get()); }

    SmartPtr& operator=(std::nullptr_t) { release(); return *this; }

    // Drops this reference; destroys the object when it was the last one.
    void release() {
        if (!_myptr) return;
        T* p = _myptr;
        _myptr = nullptr;
        if (--smartCount(p) == 0) {
            p->~T();
            smartFree(p);
        }
    }

    T* get() const { return _myptr; }
    T* operator->() const { return _myptr; }
    T& operator*() const { return *_myptr; }
    explicit operator bool() const { return _myptr != nullptr; }
    bool isNull() const { return _myptr == nullptr; }
    // Number of SmartPtr values holding the object (0 for null).
    int useCount() const { return _myptr ? smartCount(_myptr) : 0; }

    template <class U> bool operator==(const SmartPtr<U>& o) const { return _myptr == o.get(); }
    template <class U> bool operator!=(const SmartPtr<U>& o) const { return _myptr != o.get(); }
    bool operator==(const T* p) const { return _myptr == p; }
    bool operator!=(const T* p) const { return _myptr != p; }
    bool operator==(std::nullptr_t) const { return _myptr == nullptr; }
    bool operator!=(std::nullptr_t) const { return _myptr != nullptr; }
    bool operator<(const SmartPtr& o) const { return _myptr < o._myptr; }

private:
    [[noreturn]] static void ownershipFailure() {
        std::fprintf(stderr, "include/smartptr:53: Assertion `_myptr==NULL || *((int*)_myptr-1)==MAGIC' failed.\n");
        std::abort();
    }
    void grab() { if (_myptr) ++smartCount(_myptr); }
    SmartPtr& assign(T* p) {
        if (p) ++smartCount(p);  // first: keeps self-assignment safe
        release();
        _myptr = p;
        return *this;
    }

    T* _myptr;
};

// Non-owning companion: never touches the count word. Its holder must learn
// of the object's destruction by other means.
template <class T>
class WeakPtr {
public:
    WeakPtr() : _ptr(nullptr) {}
    WeakPtr(std::nullptr_t) : _ptr(nullptr) {}
    template <class U, class = typename std::enable_if<std::is_convertible<U*, T*>::value>::type>
    WeakPtr(const SmartPtr<U>& s) : _ptr(s.get()) {}

    T* get() const { return _ptr; }
    T* operator->() const { return _ptr; }
    T& operator*() const { return *_ptr; }
    explicit operator bool() const { return _ptr != nullptr; }
    bool isNull() const { return _ptr == nullptr; }
    bool operator==(const WeakPtr& o) const { return _ptr == o._ptr; }
    bool operator!=(const WeakPtr& o) const { return _ptr != o._ptr; }
    bool operator<(const WeakPtr& o) const { return _ptr < o._ptr; }

private:
    T* _ptr;
};

}  // namespace Qor
