/*
 * Builds the plug-in's editor window. A static initialiser installs a factory, so every
 * QxUniClientEditor window becomes a T2EditorGui. openWindow creates the frame, the three
 * nine-slice backgrounds, the MIDI-learn menu, the popup, the panels (through s_buildPanels), the
 * play cursor, the dim overlay and the notice box. closeWindow tears these down and releases the
 * bitmap factory reference. idleWindow runs on the main thread. It shows the newest queued notice,
 * reacts to colour changes, moves the play cursor from the engine's step, and honours full-redraw
 * requests. T2NoticeView::wrapped fits a message into its box, shortening names and cutting with
 * an ellipsis when needed.
 */
#include "T2EditorGui.h"

#include "QxBitmapFactory.h"
#include "QxDisplay.h"
#include "QxFrame.h"
#include "QxImage.h"
#include "QxMSGBOX.h"
#include "QxUniClient.h"
#include "QxViewContainer.h"
#include "SysAlerts.h"
#include "T2AboutView.h"
#include "T2BrowserView.h"
#include "T2Engine.h"
#include "T2KitColors.h"
#include "T2MenuLook.h"
#include "T2SettingsView.h"

using VSTGUI::CBitmap;
using VSTGUI::CPoint;

namespace {

// The factory stored in s_makeWindow by install.
QxEditorWindow* makeWindow(QxUniClientEditor* shell) {
    return new T2EditorGui(shell);
}

// Any editor object made after this library is linked in gets a window.
const bool s_installed = (T2EditorGui::install(), true);

// Fill colours of the light, mid and dark nine-slice backgrounds built in openWindow.
constexpr VSTGUI::CColor kLight{58, 52, 62, 255};
constexpr VSTGUI::CColor kMid{37, 33, 41, 255};
constexpr VSTGUI::CColor kDark{22, 19, 24, 255};
// the background bitmap's own colour, which a window larger than the editor shows around it
constexpr VSTGUI::CColor kSkinBackground{20, 18, 23, 255};
// the panel corners: top-left, top-right, bottom-left, bottom-right
constexpr int kCornerIds[4] = {1110, 1111, 1108, 1109};

} // namespace

namespace {

// The notice's text, laid out in the font it is drawn in.
class NoticeText : public QxLabel {
public:
    // Keeps a reference to the notice view's message, so a new text passed to show appears at the
    // next draw.
    NoticeText(const VSTGUI::CRect& size, QxFrame* frame, VSTGUI::CFontDesc* font, const std::string& message)
        : QxLabel(size, nullptr, 0, frame, "", font, 28, kitFontColorSelect(), 40, VSTGUI::kCenterText),
          message(message) {}
    void draw(VSTGUI::CDrawContext* context) override {
        if (!context) return;
        context->setFont(font, fontSize);
        // Wraps again on every draw with the draw font set first, so measured widths match what is
        // drawn.
        text = T2NoticeView::wrapped(
            message, [context](const std::string& s) { return double(context->getStringWidth(s.c_str())); },
            double(size.width()));
        QxLabel::draw(context);
    }

private:
    const std::string& message;
};

// The characters of a UTF-8 text, each as its bytes.
std::vector<std::string> characters(const std::string& text) {
    // Bytes of the form 10xxxxxx join the previous character: "é" (0xC3 0xA9) becomes one entry.
    // Such a byte at the very start opens its own entry.
    std::vector<std::string> out;
    for (const char c : text)
        if ((static_cast<unsigned char>(c) & 0xc0) == 0x80 && !out.empty())
            out.back() += c;
        else
            out.emplace_back(1, c);
    return out;
}

} // namespace

T2NoticeView::T2NoticeView(QxFrame* frame, const QxResizableBackground& background, VSTGUI::CFontDesc* font)
    : QxViewContainer(
          VSTGUI::CRect((QxUniClientEditor::kWidth - kWidth) / 2, (QxUniClientEditor::kHeight - kHeight) / 2,
                        (QxUniClientEditor::kWidth + kWidth) / 2, (QxUniClientEditor::kHeight + kHeight) / 2),
          nullptr, T2EditorGui::kTagNotice, frame) {
    styleFlags = kQxStyleNineSlice;
    nineSlice = background;
    // the whole box takes a click, not only its text
    hitTestChildren = false;
    // The label is kWidth-80 wide and placed 40 px in, leaving 40 px on each side.
    label = new NoticeText(VSTGUI::CRect(0, 0, kWidth - 80, kHeight - 40), frame, font, message);
    label->setMouseEnabled(false);
    addControl(label, 40, 36);
    // Starts hidden until show is called.
    setVisible(false);
}

void T2NoticeView::show(const std::string& text) {
    message = text;
    setVisible(true);
    // Only the box is invalidated on show, while hide invalidates the whole frame.
    invalid();
}

void T2NoticeView::hide() {
    // Hiding an already hidden box does nothing.
    if (!isVisible()) return;
    setVisible(false);
    if (frame) frame->invalid();
}

VSTGUI::CMouseEventResult T2NoticeView::onMouseDown(VSTGUI::CPoint&, const long&, unsigned) {
    // Any click on the box dismisses it and asks for no further mouse events.
    hide();
    return VSTGUI::kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

std::string T2NoticeView::wrapped(const std::string& message, const Measure& width, double available) {
    // runs of white space are one space; one holding a line break stays a break until the names
    // are found, so none of them runs into the next line
    std::string text;
    // gap holds the pending separator. Leading and trailing white space is dropped, so "  a \n b
    // " becomes "a\nb".
    char gap = 0;
    for (const char c : message) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            if (!text.empty()) gap = gap == '\n' || c == '\n' ? '\n' : ' ';
            continue;
        }
        if (gap) text += gap;
        gap = 0;
        text += c;
    }
    const std::vector<std::pair<size_t, size_t>> names = qxMessageNames(text);
    // From here on, wrapLines makes every line break.
    for (char& c : text)
        if (c == '\n') c = ' ';
    // Names are measured in UTF-8 characters, not bytes.
    size_t longest = 0;
    for (const auto& [first, end] : names)
        longest = std::max(longest, characters(text.substr(first, end - first)).size());

    const auto layout = [&](size_t keep) {
        return wrapLines(qxShortenNames(text, names, keep), width, available);
    };
    std::vector<std::string> lines = layout(longest);
    // A search runs only when the full names overflow kLines and some name is longer than
    // kPathChars.
    if (lines.size() > kLines && longest > kPathChars) {
        // the most characters of the names that let the text fit
        size_t low = kPathChars, high = longest - 1;
        while (low < high) {
            const size_t mid = (low + high + 1) / 2;
            if (layout(mid).size() <= kLines)
                low = mid;
            else
                high = mid - 1;
        }
        lines = layout(low);
    }
    // Keeps kLines lines and drops characters from the end of the last one until it fits with "…"
    // appended; if none fit, that line is just "…".
    if (lines.size() > kLines) {
        lines.resize(kLines);
        std::vector<std::string> last = characters(lines.back());
        const auto joined = [&last] {
            std::string s;
            for (const std::string& c : last) s += c;
            return s + "\u2026";
        };
        while (!last.empty() && width(joined()) > available) last.pop_back();
        lines.back() = joined();
    }
    std::string shown;
    for (const std::string& line : lines) shown += (shown.empty() ? "" : "\n") + line;
    return shown;
}

// Called by openWindow; replacing the pointer changes which panels are built, and a null pointer
// builds none.
void (*T2EditorGui::s_buildPanels)(T2EditorGui& editor) = T2EditorGui::buildStandardPanels;

void T2EditorGui::install() {
    (void)s_installed;
    // Runs from s_installed's initialiser and can also be called directly; both set the same
    // factory.
    QxUniClientEditor::s_makeWindow = makeWindow;
}

T2EditorGui* T2EditorGui::of(const CFrame* f) {
    // Gives null for a null frame or a frame whose editor is not a T2EditorGui.
    return f ? dynamic_cast<T2EditorGui*>(f->getEditor()) : nullptr;
}

T2EditorGui::T2EditorGui(QxUniClientEditor* owner)
    : VSTGUI::QxAEffGUIEditor(owner ? owner->client : nullptr), shell(owner), client(owner->client),
      engine(owner->engine), guiHelper(owner->guiHelper) {
    // The views work in base coordinates; the native view zooms them to the rectangle.
    resizeHelper.zoomSupported = CFrame::isZoomSupported();
    resizeHelper.setOriginalWidthHeight(QxUniClientEditor::kWidth, QxUniClientEditor::kHeight);
    // The editor rect is the helper's size at the original base width and height.
    rect.top = 0;
    rect.left = 0;
    rect.bottom = static_cast<VstInt16>(resizeHelper.height);
    rect.right = static_cast<VstInt16>(resizeHelper.width);
    // that host reports a wrong window size at first; the first draw checks it
    resizeHelper.sizeCheckPending = client && client->hostVendor == kQxHostNativeInstruments;
}

T2EditorGui::~T2EditorGui() {
    // Closes the window first, then frees all tinted corner bitmaps.
    closeWindow();
    for (CBitmap*& b : tintedCorners) {
        delete b;
        b = nullptr;
    }
}

VSTGUI::CBitmap* T2EditorGui::getBmp(int id) const {
    return QxBitmapFactory::get(id);
}

void T2EditorGui::tintCorners(int first, VSTGUI::CColor colour) {
    for (int i = 0; i < 4; ++i) {
        // Replaces slots first to first+3 in kCornerIds order: first 0 fills slots 0–3 and first 4
        // fills slots 4–7.
        delete tintedCorners[first + i];
        tintedCorners[first + i] =
            new CBitmap(VSTGUI::CResourceDescription(QxBitmapFactory::fileName(kCornerIds[i])), 0, &colour);
    }
}

bool T2EditorGui::openWindow(void* parent, void* second) {
    // An already open window is kept as it is.
    if (qxFrame) return true;
    // Paired with the release in closeWindow; holdsBitmaps makes that release happen once.
    QxBitmapFactory::addRef();
    holdsBitmaps = true;
    VSTGUI::QxAEffGUIEditor::open(parent, second);

    qxFrame = new QxFrame(VSTGUI::CRect(0, 0, QxUniClientEditor::kWidth, QxUniClientEditor::kHeight), parent,
                          this, second);
    // frame and qxFrame are the same object, and closeWindow clears both.
    frame = qxFrame;
    qxFrame->plugin = client;
    qxFrame->bitmaps = QxBitmapFactory::bitmaps;
    qxFrame->setBackground(getBmp(1004));
    qxFrame->setBackgroundColor(kSkinBackground);
    qxFrame->defaultFont = &fontLight;
    // an open text field takes every key until it closes
    qxFrame->grabKeysHook = [owner = shell](bool grab) { owner->grabAllKeys(grab); };
    // The helper's frame is what T2ColorStripe builds its offscreen image on.
    guiHelper.frame = qxFrame;

    // The light background uses the stock corner bitmaps, while mid and dark use tinted copies in
    // the same corner order.
    backgroundLight.init(kLight, getBmp(1110), getBmp(1111), nullptr, getBmp(1108), getBmp(1109), nullptr,
                         nullptr, nullptr, nullptr, true);
    tintCorners(0, kMid);
    backgroundMid.init(kMid, tintedCorners[0], tintedCorners[1], nullptr, tintedCorners[2], tintedCorners[3],
                       nullptr, nullptr, nullptr, nullptr, true);
    tintCorners(4, kDark);
    backgroundDark.init(kDark, tintedCorners[4], tintedCorners[5], nullptr, tintedCorners[6],
                        tintedCorners[7], nullptr, nullptr, nullptr, nullptr, true);

    // The entry texts are placeholders; midiLearnPrepareGeneric rewrites both rows before the menu
    // is shown, and a choice reaches valueChanged through kTagMidiLearnMenu.
    midiLearnMenu = new QxOptionMenu(VSTGUI::CRect(0, 0, 1, 0), this, kTagMidiLearnMenu, qxFrame, nullptr, 1);
    prepareOutlookMenu(midiLearnMenu, this, true, true);
    midiLearnMenu->options = kQxMenuNoDecoration;
    midiLearnMenu->offsetX = 2;
    midiLearnMenu->offsetY = 2;
    midiLearnMenu->addEntry("Midi Learn");
    midiLearnMenu->addEntry("Clear");
    midiLearnMenu->setVisible(false);
    midiLearnMenu->currentValueTextColor = kitFontColorSelect();
    midiLearnMenu->entryDrawCallback = drawMenuMidiLearnMenuGeneric;
    midiLearnMenu->prepareCallback = midiLearnPrepareGeneric;
    midiLearnMenu->prepareUserData = this;
    qxFrame->addView(midiLearnMenu);

    popupContainer = new QxViewContainer(VSTGUI::CRect(307, 930, 567, 994), this, kTagPopup, qxFrame);
    popupContainer->styleFlags = kQxStyleNineSlice;
    popupContainer->nineSlice = backgroundDark;
    popupContainer->setVisible(false);
    popupLabel = new QxLabel(VSTGUI::CRect(0, 0, 120, 48), nullptr, 0, qxFrame, "", &fontMedium, 24,
                             kitFontColorSelect(), 0, VSTGUI::kCenterText);
    popupContainer->addControl(popupLabel, 0, 8);

    // browser, settings, about box, mode menu and the four panels
    if (s_buildPanels) s_buildPanels(*this);
    guiHelper.informListener(kQxInformSelection, nullptr);

    CBitmap* cursorBitmap = getBmp(1057);
    // Without the bitmap, the cursor is 0 px tall.
    const long cursorHeight = cursorBitmap ? cursorBitmap->getHeight() : 0;
    playCursor = new QxImage(VSTGUI::CRect(308, 192, 356, 192 + cursorHeight), this, kTagPlayCursor, qxFrame,
                             cursorBitmap);
    // x follows playCursorX, which idleWindow updates; y stays at zero.
    playCursor->offsetX = &playCursorX;
    playCursor->offsetY = QxImage::getZeroFloat();
    qxFrame->addView(playCursor);

    // Views added later draw over earlier ones, so the popup, about box, dim overlay and notice
    // box stack in that order above the panels.
    qxFrame->addView(popupContainer);
    if (aboutView) qxFrame->addView(aboutView);

    dimOverlay = new QxImage(VSTGUI::CRect(0, 0, QxUniClientEditor::kWidth, QxUniClientEditor::kHeight), this,
                             kTagDimOverlay, qxFrame, getBmp(1000));
    dimOverlay->setVisible(false);
    dimOverlay->clickable = true;
    dimOverlay->notifyTarget = mainView; // the main view closes the browser and the about box
    dimOverlay->setMouseEnabled(true);
    qxFrame->addView(dimOverlay);
    // the modal pages hide the overlay again when they close
    if (auto* page = dynamic_cast<T2SettingsView*>(settingsView)) page->dimOverlay = dimOverlay;
    if (auto* page = dynamic_cast<T2AboutView*>(aboutView)) page->dimOverlay = dimOverlay;
    if (auto* page = dynamic_cast<T2BrowserView*>(browserView)) page->dimOverlay = dimOverlay;

    noticeView = new T2NoticeView(qxFrame, backgroundDark, &fontMedium);
    qxFrame->addView(noticeView);
    qxFrame->topView = noticeView;
    // a click tells that this window is the one in use
    qxFrame->mouseDownHook = [this](VSTGUI::CPoint&, const long&, unsigned) {
        qxsys::activateNoticeWindow(noticeWindow);
    };
    // The callback captures only the queue and appends under its mutex, so another thread can
    // post; idleWindow drains the queue.
    noticeWindow = qxsys::addNoticeWindow([queue = notices](const std::string& message) {
        std::lock_guard<std::mutex> lock(queue->mutex);
        queue->messages.push_back(message);
    });

    qxFrame->infoShowDelay = 2;
    qxFrame->infoHideDelay = 5;
    return true;
}

void T2EditorGui::closeWindow() {
    // Cleared to 0 so a second close skips the removal.
    if (noticeWindow) qxsys::removeNoticeWindow(noticeWindow);
    noticeWindow = 0;
    if (qxFrame) {
        if (qxFrame->modalView) {
            // The modal view loses focus before the frame holding it is deleted.
            qxFrame->modalView->looseFocus();
            qxFrame->modalView = nullptr;
        }
        // the pages' own references; a page the frame still holds goes with the frame
        for (QxControl* page : {browserView, settingsView, specialMenu})
            if (page) page->forget();
        guiHelper.frame = nullptr;
        delete qxFrame;
        qxFrame = nullptr;
        frame = nullptr;
        // Every view died with the frame, so the pointers are cleared; showNotice, openAbout and
        // idleWindow test them before use.
        head = mainView = browserView = settingsView = aboutView = specialMenu = nullptr;
        midiLearnMenu = nullptr;
        popupContainer = nullptr;
        popupLabel = nullptr;
        playCursor = dimOverlay = nullptr;
        noticeView = nullptr;
    }
    if (holdsBitmaps) {
        QxBitmapFactory::release();
        holdsBitmaps = false;
    }
    // Runs even when no frame was open.
    VSTGUI::AEffGUIEditor::close();
}

void T2EditorGui::redrawAll() {
    if (qxFrame) qxFrame->redrawAll = true;
}

void T2EditorGui::showNotice(const std::string& message) {
    if (noticeView) noticeView->show(message);
}

bool T2EditorGui::showsNotice() const {
    return noticeView && noticeView->isVisible();
}

void T2EditorGui::idleWindow() {
    if (!qxFrame) return;
    std::vector<std::string> arrived;
    {
        std::lock_guard<std::mutex> lock(notices->mutex);
        // The swap keeps the lock short, and showNotice runs outside it.
        arrived.swap(notices->messages);
    }
    // the latest is the one to read; it replaces any shown before
    if (!arrived.empty()) showNotice(arrived.back());
    // The flag is consumed once per idle, so each change calls colorsChangedHook and invalidates
    // once.
    if (guiHelper.colorsChanged) {
        guiHelper.colorsChanged = false;
        if (colorsChangedHook) colorsChangedHook(*this);
        qxFrame->invalid();
    }
    // A full redraw with no modal view open hides the dim overlay.
    if (qxFrame->redrawAll && dimOverlay && dimOverlay->isVisible() && !qxFrame->modalView)
        dimOverlay->setVisible(false);
    if (engine && playCursor) {
        // written by the audio thread; a stale step only draws the cursor one tick late
        const int32_t step = engine->currentStep;
        const bool show = step >= 0;
        if (show != playCursor->isVisible()) {
            playCursor->setVisible(show);
            playCursor->invalid();
        }
        // x = step × kStepWidth; a negative step hides the cursor instead.
        if (show) playCursorX = static_cast<float>(step * kStepWidth);
    }
    VSTGUI::AEffGUIEditor::idle();
    // exchange(0) reads and clears the request in one step, so each request causes one invalidate.
    if (client && client->fullRedrawRequest.exchange(0) != 0 && qxFrame) qxFrame->invalid();
}

void T2EditorGui::openAbout() {
    if (aboutView) aboutView->showModal(kQxModalCloseInside, nullptr, 0, nullptr, false);
}

void T2EditorGui::valueChanged(VSTGUI::CControl* control) {
    // Only selections from the MIDI-learn menu are handled; other tags are ignored.
    if (!control || control->getTag() != kTagMidiLearnMenu || !midiLearnMenu) return;
    // Passes the chosen row (0 or 1) and the menu's additional ID on to the shell.
    shell->midiLearnChoice(static_cast<int>(control->getValue()),
                           static_cast<int>(midiLearnMenu->getAdditionalID()));
}

void drawMenuMidiLearnMenuGeneric(QxOptionMenu* menu, VSTGUI::CDrawContext* context, const VSTGUI::CRect& row,
                                  QxOptionMenuEntryInfo* entry, bool hovered, int index) {
    if (!menu || !context || !entry) return;
    T2EditorGui* editor = T2EditorGui::of(menu->frame);
    // Falls back to kNormalFont when the menu's frame has no T2EditorGui.
    context->setFont(editor ? &editor->fontMedium : VSTGUI::kNormalFont, 24, -1);
    // nothing to clear: the row stays dim under the pointer
    const bool lit = hovered && !(index == 1 && entry->text == "Clear Midi");
    context->setFontColor(lit ? kitFontColorSelect() : kitFontColorUnSelect());
    VSTGUI::CRect textRect(row);
    // The text is drawn 6 px below the row's top.
    textRect.offset(0, 6);
    context->drawString(entry->text.c_str(), textRect, false, VSTGUI::kLeftText);
}

bool midiLearnPrepareGeneric(QxOptionMenu* menu, void* data) {
    auto* editor = static_cast<T2EditorGui*>(data);
    if (!menu || !editor) return false;
    const int id = static_cast<int>(menu->getAdditionalID());
    // Both rows get fresh text from the shell for the current ID each time, and are reset to
    // unchecked and enabled; the function fails only on a null menu or editor.
    for (int row = 0; row < 2; ++row) {
        QxOptionMenuEntryInfo* entry = menu->getEntry(row);
        if (!entry) continue;
        entry->text = editor->getShell()->midiLearnRowText(row, id);
        entry->checked = false;
        entry->enabled = true;
    }
    return true;
}
