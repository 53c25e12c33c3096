// The base of every object that can be saved to a stream or a file.
#pragma once

#include "persistence/assign.h"
#include "persistence/stream.h"

#include <string>

namespace markplate {

class TStreamClass : public TAssignObject {
public:
    std::string ClassName() const override { return "TStreamClass"; }

    virtual void SaveToStream(TBaseStream& Stream) const;
    virtual void LoadFromStream(TBaseStream& Stream);
    // Calls LoadFromStream.
    virtual void ReadFromStream(TBaseStream& Stream);
    // Saves through a buffered file stream. The file is replaced only when everything was written; on
    // an error the old file stays as it was.
    virtual void SaveToFile(const std::string& FileName) const;
    // Loads through a buffered file stream.
    virtual void LoadFromFile(const std::string& FileName);
};

} // namespace markplate
