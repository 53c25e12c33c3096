#include "model/text_layout_cache.h"

#include <atomic>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>
#include <utility>

namespace markplate {

namespace {

// Everything a layout depends on besides the text and the page title. Box edges count only by their
// distances from LineStart and BlockStart, which is where a laid-out text is placed.
struct LayoutInputs {
    // Canvases of one class measure alike (by the font alone), so a layout measured on one serves all.
    std::type_index CanvasClass;
    int64_t LineLength = 0;
    int64_t BlockLength = 0;
    int64_t RuleStart = 0;
    int64_t RuleEnd = 0;
    int32_t AlignMargin = 0;
    int32_t PlaceMargin = 0;
    int32_t BreakMargin = 0;
    int32_t PenExtent = 0;
    int8_t XAlign = 0;
    int8_t YAlign = 0;
    TColor Color = 0;
    Font BaseFont;
    double ScaleY = 0;
    bool AutoLineBreak = false;
    bool NoFontSmoothing = false;
    std::optional<int32_t> SeparatorWidth;
    std::optional<TColor> SeparatorColor;
    int32_t PageNumber = 0;
    int32_t PageCount = 0;

    LayoutInputs(const Canvas& canvas, const TextBox& box)
        : CanvasClass(typeid(canvas)), LineLength(int64_t{box.LineEnd} - box.LineStart),
          BlockLength(int64_t{box.BlockEnd} - box.BlockStart),
          RuleStart(int64_t{box.RuleStart} - box.LineStart), RuleEnd(int64_t{box.RuleEnd} - box.LineStart),
          AlignMargin(box.AlignMargin), PlaceMargin(box.PlaceMargin), BreakMargin(box.BreakMargin),
          PenExtent(box.PenExtent), XAlign(box.XAlign), YAlign(box.YAlign), Color(box.Color),
          BaseFont(box.BaseFont), ScaleY(box.ScaleY), AutoLineBreak(box.AutoLineBreak),
          NoFontSmoothing(box.NoFontSmoothing), SeparatorWidth(box.SeparatorWidth),
          SeparatorColor(box.SeparatorColor), PageNumber(box.PageNumber), PageCount(box.PageCount) {}

    friend bool operator==(const LayoutInputs&, const LayoutInputs&) = default;
};

// The page title matters only to a text that may show it (a backslash and "P"; a superset of the texts
// that do), so others do not ask for it on every draw.
std::string PageTitleFor(std::string_view text, const TextBox& box) {
    if (!box.PageTitle || text.find("\\P") == std::string_view::npos)
        return {};
    return box.PageTitle();
}

struct KeptLayout {
    LayoutInputs Inputs;
    std::string Text;
    std::string PageTitle;
    LaidOutText Laid;
    size_t Bytes = 0;

    bool Serves(const LayoutInputs& inputs, std::string_view text, const std::string& title) const {
        return Text == text && Inputs == inputs && PageTitle == title;
    }
};

// Bookkeeping of one kept layout beyond what KeptLayout holds: the shared pointer's control block, the
// list node and the index slot.
constexpr size_t kSlotOverhead = 128;

// The layouts of all text objects, least recently drawn last. Entries are shared and never changed once
// kept, so a draw holds its entry while the store drops it for another thread.
class LayoutStore {
public:
    static LayoutStore& Instance() {
        // Never destroyed: objects that outlive static destruction still let go of their slots.
        static LayoutStore* store = new LayoutStore;
        return *store;
    }

    uint64_t NewId() { return nextId_.fetch_add(1, std::memory_order_relaxed); }

    std::shared_ptr<const KeptLayout> Find(uint64_t id) {
        const std::lock_guard lock(mutex_);
        const auto found = index_.find(id);
        if (found == index_.end())
            return nullptr;
        lru_.splice(lru_.begin(), lru_, found->second);
        return found->second->Layout;
    }

    void Keep(uint64_t id, std::shared_ptr<const KeptLayout> layout) {
        const std::lock_guard lock(mutex_);
        DropLocked(id);
        if (layout->Bytes > limit_)
            return;
        bytes_ += layout->Bytes;
        lru_.push_front(Slot{id, std::move(layout)});
        index_.emplace(id, lru_.begin());
        while (bytes_ > limit_)
            DropLocked(lru_.back().Owner);
    }

    void Drop(uint64_t id) {
        const std::lock_guard lock(mutex_);
        DropLocked(id);
    }

    void SetLimit(size_t bytes) {
        const std::lock_guard lock(mutex_);
        limit_ = bytes;
        while (bytes_ > limit_)
            DropLocked(lru_.back().Owner);
    }
    size_t Bytes() {
        const std::lock_guard lock(mutex_);
        return bytes_;
    }
    size_t Entries() {
        const std::lock_guard lock(mutex_);
        return lru_.size();
    }
    bool Keeps() {
        const std::lock_guard lock(mutex_);
        return limit_ > 0;
    }

private:
    struct Slot {
        uint64_t Owner;
        std::shared_ptr<const KeptLayout> Layout;
    };

    void DropLocked(uint64_t id) {
        const auto found = index_.find(id);
        if (found == index_.end())
            return;
        bytes_ -= found->second->Layout->Bytes;
        lru_.erase(found->second);
        index_.erase(found);
    }

    std::atomic<uint64_t> nextId_{1};
    std::mutex mutex_;
    size_t limit_ = TextLayoutCache::kDefaultLimitBytes;
    size_t bytes_ = 0;
    std::list<Slot> lru_; // most recently drawn first
    std::unordered_map<uint64_t, std::list<Slot>::iterator> index_;
};

} // namespace

TextLayoutCache::TextLayoutCache() : id_(LayoutStore::Instance().NewId()) {}

TextLayoutCache::~TextLayoutCache() {
    LayoutStore::Instance().Drop(id_);
}

TextLayoutCache::TextLayoutCache(const TextLayoutCache&) : TextLayoutCache() {}

TextLayoutCache& TextLayoutCache::operator=(const TextLayoutCache&) {
    // The kept layout stays: it is checked against the inputs of every draw anyway.
    return *this;
}

TextLayout TextLayoutCache::Draw(Canvas& canvas, std::string_view text, const TextBox& box) {
    LayoutStore& store = LayoutStore::Instance();
    const LayoutInputs inputs(canvas, box);
    std::string title = PageTitleFor(text, box);
    if (const std::shared_ptr<const KeptLayout> kept = store.Find(id_);
        kept && kept->Serves(inputs, text, title))
        return DrawLaidOutText(canvas, kept->Laid, box);

    LaidOutText laid = LayOutMarkupText(canvas, text, box);
    const TextLayout layout = DrawLaidOutText(canvas, laid, box);
    if (store.Keeps()) {
        auto keep = std::make_shared<KeptLayout>(
            KeptLayout{inputs, std::string(text), std::move(title), std::move(laid), 0});
        keep->Bytes = sizeof(KeptLayout) + kSlotOverhead + keep->Text.capacity() +
                      keep->PageTitle.capacity() + keep->Inputs.BaseFont.Name.capacity() +
                      keep->Laid.MemoryBytes() - sizeof(LaidOutText);
        store.Keep(id_, std::move(keep));
    }
    return layout;
}

void TextLayoutCache::SetLimit(size_t bytes) {
    LayoutStore::Instance().SetLimit(bytes);
}

size_t TextLayoutCache::KeptBytes() {
    return LayoutStore::Instance().Bytes();
}

size_t TextLayoutCache::KeptEntries() {
    return LayoutStore::Instance().Entries();
}

} // namespace markplate
