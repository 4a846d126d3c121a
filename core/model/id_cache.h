#pragma once
// An id-keyed cache that owns its records. Views and indexes hold plain pointers to the
// records, so a record object keeps its address for as long as it is cached.

#include <cstddef>
#include <memory>
#include <unordered_map>

template <class Record>
class IdCache {
public:
    Record* Find(int id) const {
        auto it = m_records.find(id);
        return it == m_records.end() ? nullptr : it->second.get();
    }

    // Inserts unless the id is cached; returns the cached record and whether it is new.
    std::pair<Record*, bool> TryInsert(std::unique_ptr<Record> record) {
        const int id = record->id;
        auto [it, inserted] = m_records.try_emplace(id, std::move(record));
        return {it->second.get(), inserted};
    }

    // Inserts, or gives the cached record the new content. The content is moved into the
    // existing object rather than replacing it, because rows elsewhere still point to it.
    Record* InsertOrReplace(std::unique_ptr<Record> record) {
        auto [it, inserted] = m_records.try_emplace(record->id, nullptr);
        if (inserted)
            it->second = std::move(record);
        else
            *it->second = std::move(*record);
        return it->second.get();
    }

    std::unique_ptr<Record> Erase(int id) {
        auto it = m_records.find(id);
        if (it == m_records.end()) return nullptr;
        std::unique_ptr<Record> r = std::move(it->second);
        m_records.erase(it);
        return r;
    }

    std::size_t Size() const { return m_records.size(); }
    bool Empty() const { return m_records.empty(); }
    void Clear() { m_records.clear(); }
    void Reserve(std::size_t n) { m_records.reserve(n); }

    // Calls f(record) for every cached record, in no particular order.
    template <class F>
    void ForEach(F&& f) const {
        for (const auto& [id, record] : m_records) f(*record);
    }

private:
    std::unordered_map<int, std::unique_ptr<Record>> m_records;
};
