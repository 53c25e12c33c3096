// The template palette: a sheet of ready-made objects in two columns that the user drags onto the page.
#pragma once

#include "model/diagram.h"
#include "model/object_list.h"

#include <memory>
#include <string>

namespace markplate {

class TRecordFields;

// Layout of the sheet, in units.
constexpr int32_t kTemplateGap = 20160;          // margin and row gap, 8 mm
constexpr int32_t kTemplateLeftColumn = 20160;   // 8 mm
constexpr int32_t kTemplateRightColumn = 118440; // 47 mm
constexpr int32_t kTemplateColumnWidth = 78120;  // 31 mm
constexpr int32_t kDefaultSheetWidth = 216720;   // 86 mm

class TTemplateSheet : public TBaseObjectList {
public:
    int32_t FSheetWidth = kDefaultSheetWidth;
    // The bottom of the lowest template plus the gap: where the next template goes.
    int32_t FSheetHeight = kTemplateGap;

    std::string ClassName() const override { return "TTemplateSheet"; }
    // Copies of a whole sheet travel through its own record, so they are read back into a sheet.
    std::unique_ptr<TBaseObjectList> CreateEmpty() const override;

    // The built-in palette: 16 templates in eight rows.
    void MakeDefaultPalette();
    // Copies Obj (alone, unglued) from Layer to the left margin below the lowest template. Obj becomes
    // the only selected object of Layer.
    void AddTemplate(TBaseObjectList& Layer, TBaseObject* Obj);
    void UpdateSheetHeight();
    // Replaces the templates by copies of all objects of List at their positions; the width stays.
    void MakeFromList(const TBaseObjectList& List);
    // Sizes Page like the sheet and copies every template into its first layer.
    void CopyToPage(TDiagramPage& Page) const;

    // The palette file: header, then the sizes and the object list record, compressed.
    void SaveToStream(TBaseStream& Stream) const override;
    // Empties the sheet and reads a palette file; Version is unused (the file carries its own).
    void LoadFromStreamVersion(TBaseStream& Stream, int Version) override;
    // Walks the palette record's fields in file order (inside the compression).
    void VisitRecord(TRecordFields& Fields);
    // Saving replaces the file in one step; a failure leaves the old file as it was.
    void SaveToFile(const std::string& FileName) const override;
    void LoadFromFile(const std::string& FileName) override;
};

} // namespace markplate
