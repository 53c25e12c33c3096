#include "persistence/assign.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace markplate {

namespace {

// The (target, source) pairs whose request is being handed from one side to the other on this thread.
// A request that comes back to a side which already handed it over fails instead of bouncing forever.
thread_local std::vector<std::pair<const TAssignObject*, const TAssignObject*>> pendingHandOvers;

class HandOver {
public:
    HandOver(const TAssignObject* Dest, const TAssignObject* Source) {
        pendingHandOvers.emplace_back(Dest, Source);
    }
    ~HandOver() { pendingHandOvers.pop_back(); }
    HandOver(const HandOver&) = delete;
    HandOver& operator=(const HandOver&) = delete;

    static bool Pending(const TAssignObject* Dest, const TAssignObject* Source) {
        return std::find(pendingHandOvers.begin(), pendingHandOvers.end(), std::make_pair(Dest, Source)) !=
               pendingHandOvers.end();
    }
};

} // namespace

void TAssignObject::AssignError(const TAssignObject& Source, const TAssignObject& Dest) {
    throw Exception("Cannot assign " + Source.ClassName() + " to " + Dest.ClassName());
}

void TAssignObject::Assign(const TAssignObject& Source) {
    if (HandOver::Pending(this, &Source))
        AssignError(Source, *this);
    HandOver handOver(this, &Source);
    Source.AssignTo(*this);
}

void TAssignObject::AssignTo(TAssignObject& Dest) const {
    if (HandOver::Pending(&Dest, this))
        AssignError(*this, Dest);
    HandOver handOver(&Dest, this);
    Dest.Assign(*this);
}

} // namespace markplate
