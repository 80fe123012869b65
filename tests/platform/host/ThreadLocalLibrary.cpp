// A library with thread-local storage of its own, loaded at run time by ThreadLocalHost: each
// thread's block of it is allocated on the heap when the thread first reaches it.
extern "C" long* ThreadLocalBlock();

extern "C" long* ThreadLocalBlock()
{
    static thread_local long block[3];
    return block;
}
