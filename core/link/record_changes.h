#pragma once
// The delete and modify messages have one shape for every record kind:
//
//   delete  [command, sub, id]
//   modify  [command, sub, [id, fields...]]
//
// so their handlers share it; each states only what differs: its cache, its change kind,
// and how the fields are read and stored. Included by the handlers' files only.

#include "core/link/socket_client.h"
#include "protocol/wire_read.h"

// Takes the record of the id out of its cache and announces it; a record not cached
// changes nothing and is not announced.
template <class Cache, class Change>
int CSocketClient::EraseRecord(const msgpack::object& payload, Cache& cache, Change deleted) {
    int id = 0;
    if (!wire::intAt(payload, 2, id)) return wire::kTypeError;
    {
        auto lock = m_data.Lock();
        if (!cache.Erase(id)) return wire::kHandled;
    }
    Post(ChangeEvent(deleted, id));
    return wire::kHandled;
}

// read(args) reads the fields after the id (false: one is of the wrong type, nothing
// changes); apply(record) then stores them in the cached record of the id under the lock,
// and the change is announced. A record not cached changes nothing and is not announced.
template <class Cache, class Change, class Read, class Apply>
int CSocketClient::ModifyRecord(const msgpack::object& payload, Cache& cache, Change modified,
                                Read&& read, Apply&& apply) {
    const msgpack::object* args = wire::arrayAt(payload, 2);
    int id = 0;
    if (!args || !wire::intAt(*args, 0, id) || !read(*args)) return wire::kTypeError;
    {
        auto lock = m_data.Lock();
        auto* record = cache.Find(id);
        if (!record) return wire::kHandled;
        apply(*record);
    }
    Post(ChangeEvent(modified, id));
    return wire::kHandled;
}
