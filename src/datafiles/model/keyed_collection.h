#pragma once

#include <QString>

#include <stdexcept>
#include <utility>
#include <vector>

namespace kalvix {

// An ordered list whose positions count from 1 in insertion order, each item with an optional
// text key that is unique in the list, keys compared without regard to letter case.
// Items are held by value; copying a collection copies its items.
template <class T>
class KeyedCollection {
public:
    int count() const { return int(m_items.size()); }
    bool isEmpty() const { return m_items.empty(); }

    // Item at position 1..count(); std::out_of_range otherwise.
    T& item(int position) { return m_items.at(index(position)).second; }
    const T& item(int position) const { return m_items.at(index(position)).second; }

    // Item under key; std::out_of_range when no item has it.
    T& item(const QString& key)
    {
        const int p = positionOf(key);
        if (p == 0)
            throw std::out_of_range("no item with key " + key.toStdString());
        return item(p);
    }
    const T& item(const QString& key) const { return const_cast<KeyedCollection*>(this)->item(key); }

    T* find(const QString& key)
    {
        const int p = positionOf(key);
        return p == 0 ? nullptr : &item(p);
    }
    const T* find(const QString& key) const { return const_cast<KeyedCollection*>(this)->find(key); }
    bool contains(const QString& key) const { return positionOf(key) != 0; }

    // Position (from 1) of the item under key, 0 when none. An empty key matches nothing.
    int positionOf(const QString& key) const
    {
        if (key.isEmpty())
            return 0;
        for (size_t i = 0; i < m_items.size(); ++i)
            if (m_items[i].first.compare(key, Qt::CaseInsensitive) == 0)
                return int(i) + 1;
        return 0;
    }
    QString keyAt(int position) const { return m_items.at(index(position)).first; }

    // Appends an item; a key already used (in any letter case) throws std::invalid_argument
    // and leaves the collection unchanged.
    T& add(T value, const QString& key = QString())
    {
        if (contains(key))
            throw std::invalid_argument("duplicate key " + key.toStdString());
        m_items.emplace_back(key, std::move(value));
        return m_items.back().second;
    }

    void remove(int position) { m_items.erase(m_items.begin() + index(position)); }
    void remove(const QString& key)
    {
        const int p = positionOf(key);
        if (p == 0)
            throw std::out_of_range("no item with key " + key.toStdString());
        remove(p);
    }
    void clear() { m_items.clear(); }

    // Iteration over the items in order (keys through keyAt).
    class iterator {
    public:
        using Inner = typename std::vector<std::pair<QString, T>>::iterator;
        explicit iterator(Inner it) : m_it(it) {}
        T& operator*() const { return m_it->second; }
        T* operator->() const { return &m_it->second; }
        iterator& operator++() { ++m_it; return *this; }
        bool operator==(const iterator& o) const { return m_it == o.m_it; }
    private:
        Inner m_it;
    };
    class const_iterator {
    public:
        using Inner = typename std::vector<std::pair<QString, T>>::const_iterator;
        explicit const_iterator(Inner it) : m_it(it) {}
        const T& operator*() const { return m_it->second; }
        const T* operator->() const { return &m_it->second; }
        const_iterator& operator++() { ++m_it; return *this; }
        bool operator==(const const_iterator& o) const { return m_it == o.m_it; }
    private:
        Inner m_it;
    };
    iterator begin() { return iterator(m_items.begin()); }
    iterator end() { return iterator(m_items.end()); }
    const_iterator begin() const { return const_iterator(m_items.begin()); }
    const_iterator end() const { return const_iterator(m_items.end()); }

    bool operator==(const KeyedCollection& other) const
    {
        if (m_items.size() != other.m_items.size())
            return false;
        for (size_t i = 0; i < m_items.size(); ++i)
            if (m_items[i].first.compare(other.m_items[i].first, Qt::CaseInsensitive) != 0
                || !(m_items[i].second == other.m_items[i].second))
                return false;
        return true;
    }

private:
    size_t index(int position) const
    {
        if (position < 1 || position > count())
            throw std::out_of_range("collection position " + std::to_string(position) + " out of 1.."
                                    + std::to_string(count()));
        return size_t(position - 1);
    }

    std::vector<std::pair<QString, T>> m_items;
};

} // namespace kalvix
