#pragma once

// Sets a variable for the life of the object and puts back the value it had, whatever way the
// scope ends: a flag raised while a step runs, a thread's current object.

template <typename T>
class ScopedValue
{
public:
    ScopedValue(T &target, T value) : m_target(target), m_saved(target) { m_target = value; }
    ~ScopedValue() { m_target = m_saved; }
    ScopedValue(const ScopedValue &) = delete;
    ScopedValue &operator=(const ScopedValue &) = delete;

private:
    T &m_target;
    T m_saved;
};
