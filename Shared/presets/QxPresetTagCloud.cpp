/*
 * Turns the storage's tag index into the words of a clickable cloud and narrows the preset result
 * by the tags chosen there. initalSetup builds one tagInfos entry per storage tag, in tagList
 * order. applyFilter intersects the selected tags, counts the tags of the remaining presets into
 * drawList and publishes those presets to the browser's result list; relayout then places the
 * words. A click toggles a tag and runs filter, layout and a 19-tick animation, which update
 * counts down while draw slides each word from its previous rectangle to its new one.
 */
#include "QxPresetTagCloud.h"

#include "QxFrame.h"
#include "QxPictureFont.h"
#include "QxPresetBrowserView.h"
#include "QxPresetResultList.h"
#include "QxPresetStorage.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>

using namespace VSTGUI;

QxPresetTagCloud::QxPresetTagCloud(const CRect& size, CControlListener* listener, int tag, QxFrame* frame,
                                   QxPresetStorage* storage, QxPresetBrowserView* browser)
    : QxControl(size, listener, tag, frame, nullptr), storage(storage), browser(browser) {}

bool QxPresetTagCloud::isSelectedTag(int tagInfoIndex) const {
    // A position outside tagInfos, a missing storage or a tag index past numTags all read as not
    // selected.
    if (!storage || tagInfoIndex < 0 || tagInfoIndex >= static_cast<int>(tagInfos.size())) return false;
    const int tag = tagInfos[tagInfoIndex].index;
    return tag >= 0 && static_cast<uint32_t>(tag) < storage->numTags && storage->tagList[tag].selected;
}

void QxPresetTagCloud::relayout() {
    // Layout modes 2 and above are placed by the owner, so changes leave those positions alone.
    if (layoutMode < 2) {
        setupListView();
        tryToExpand();
    }
}

void QxPresetTagCloud::initalSetup() {
    tagInfos.clear();
    if (!storage || storage->numTags == 0) return;
    for (uint32_t i = 0; i < storage->numTags && i < storage->tagList.size(); ++i) {
        const QxTagEntry& tag = storage->tagList[i];
        QxTagInfo info;
        // Long names are cut to 11 characters plus a dot, so a 13-character name shows as 12.
        // Names of 0 or 1 characters show their preset count instead, e.g. "7".
        if (tag.name.size() >= 13) {
            info.name = tag.name.substr(0, 11) + ".";
        } else if (tag.name.size() <= 1) {
            char number[24];
            std::snprintf(number, sizeof(number), "%d", static_cast<int>(tag.presets.size()));
            info.name = number;
        } else {
            info.name = tag.name;
        }
        info.count = tag.presets.size();
        // index keeps the tagList position, which the filter, the click handler and draw use to
        // reach the selected flag.
        info.index = static_cast<int>(i);
        tagInfos.push_back(info);
    }
}

void QxPresetTagCloud::applyFilter() {
    if (!storage) return;
    std::vector<uint32_t> candidates;
    // This also deselects chosen tags that list no preset, so selectedCount counts only tags that
    // actually filter.
    selectedCount = storage->presetsOfSelectedTags(candidates);
    drawList.clear();
    QxPresetResultList* results = browser ? browser->resultList : nullptr;
    // With no filter, every tag that has presets shows at its full count, and the result list goes
    // back to every preset.
    if (selectedCount == 0) {
        for (size_t k = 0; k < tagInfos.size(); ++k) {
            QxTagInfo& info = tagInfos[k];
            const bool used = info.index >= 0 && static_cast<uint32_t>(info.index) < storage->numTags &&
                              !storage->tagList[info.index].presets.empty();
            info.visible = used;
            if (used) drawList.push_back({static_cast<int>(k), info.count, 0, 0});
        }
        if (results) results->setResult(nullptr);
    } else {
        std::map<std::string, QxTagHint> hints;
        // Each text in the tag slots of a remaining preset is counted. The first time a text is
        // seen, its tagList position is looked up by name, or set to numTags when there is none.
        for (uint32_t index : candidates) {
            const QxPresetDescription* preset = storage->getPreset(index);
            if (!preset) continue;
            for (const std::string& text : preset->tags) {
                auto [it, fresh] = hints.try_emplace(text);
                if (!fresh) {
                    ++it->second.count;
                    continue;
                }
                it->second.count = 1;
                it->second.index = static_cast<int>(storage->numTags);
                for (uint32_t t = 0; t < storage->numTags && t < storage->tagList.size(); ++t)
                    if (storage->tagList[t].name == text) {
                        it->second.index = static_cast<int>(t);
                        break;
                    }
            }
        }
        // Every tagInfos position first gets a drawList slot with count 0. hint.index, a tagList
        // position, can then address drawList and tagInfos directly, because initalSetup built
        // tagInfos in tagList order.
        for (size_t k = 0; k < tagInfos.size(); ++k) {
            tagInfos[k].visible = false;
            drawList.push_back({static_cast<int>(k), 0, 0, 0});
        }
        for (const auto& [text, hint] : hints) {
            // Texts without a tagList entry carry numTags, which lies past the end of drawList
            // when tagInfos covers every tag.
            if (hint.index < 0 || static_cast<size_t>(hint.index) >= drawList.size()) continue;
            drawList[hint.index].count = static_cast<uint64_t>(hint.count);
            tagInfos[hint.index].visible = true;
        }
        if (results) results->setResult(&candidates);
    }
    if (results) results->setDirty(true);
}

void QxPresetTagCloud::setCloudPicFont(QxPictureFont* f0, QxPictureFont* f1, QxPictureFont* f2,
                                       QxPictureFont* f3, QxPictureFont* f4) {
    QxPictureFont* fonts[kClasses] = {f0, f1, f2, f3, f4};
    // New fonts change word sizes, so the placements are recomputed.
    for (int k = 0; k < kClasses; ++k) cloudFonts[k] = fonts[k];
    relayout();
}

void QxPresetTagCloud::setFont_Col_Sizes(CFontDesc* newFont, CColor colour, int s1, int s2, int s3, int s4,
                                         int s5) {
    font = newFont;
    // fontSize takes the smallest class size s1, and from here on words are drawn with the text
    // font instead of the picture fonts.
    fontSize = s1;
    fontColor = colour;
    fontSpace = 0;
    const int sizes[kClasses] = {s1, s2, s3, s4, s5};
    for (int k = 0; k < kClasses; ++k) classSizes[k] = sizes[k];
    usePictureFonts = false;
    relayout();
}

void QxPresetTagCloud::updateCloud() {
    relayout();
}

CMouseEventResult QxPresetTagCloud::onMouseDown(CPoint& where, const long& buttons, unsigned) {
    if (!isVisible() || !qxgui::insideInclusive(size, where) || !getMouseEnabled() || !storage)
        return kMouseEventNotHandled;
    if (buttons & kDoubleClick) {
        // Double-click switches between the two list layouts; any non-zero mode becomes 0. The
        // layout then runs directly, since the new mode is always below 2.
        layoutMode = layoutMode == 0 ? 1 : 0;
        setupListView();
        tryToExpand();
        setDirty(true);
        return kMouseEventHandled;
    }
    for (const QxTagInfo& info : tagInfos) {
        if (!info.visible || !qxgui::insideInclusive(info.rect, where)) continue;
        // Only the first visible tag under the point toggles. Filtering runs before relayout so
        // the placements use the new counts, and the animation restarts at 19 steps.
        if (info.index >= 0 && static_cast<uint32_t>(info.index) < storage->numTags)
            storage->tagList[info.index].selected = !storage->tagList[info.index].selected;
        applyFilter();
        relayout();
        setDirty(true);
        animationSteps = kAnimationSteps;
        return kMouseEventHandled;
    }
    return kMouseEventNotHandled;
}

CMouseEventResult QxPresetTagCloud::onMouseMoved(CPoint&, const long& buttons, unsigned) {
    // Moves are claimed only while a button is held over a visible, enabled cloud.
    return isVisible() && getMouseEnabled() && qxAnyButton(buttons) ? kMouseEventHandled
                                                                    : kMouseEventNotHandled;
}

CMouseEventResult QxPresetTagCloud::onMouseUp(CPoint&, const long&, unsigned) {
    return kMouseEventHandled;
}

void QxPresetTagCloud::update(CDrawContext*) {
    if (!isVisible()) return;
    if (animationSteps > 0) {
        // One step per tick, with a repaint each time because draw's interpolation changes.
        --animationSteps;
        setDirty(true);
    }
    // The hover is cleared each tick and set again only while the pointer is over a visible tag.
    hoveredTag = -1;
    CPoint where;
    if (frame && frame->getCurrentMouseLocation(where) && qxgui::insideInclusive(size, where)) {
        for (const QxTagInfo& info : tagInfos) {
            if (!info.visible || !qxgui::insideInclusive(info.rect, where)) continue;
            if (info.index != -1) {
                hoveredTag = info.index;
                setDirty(true);
            }
            const int64_t now = frame->now();
            // The remainder by 100 is made non-negative even for a negative time, then divided by
            // 10, so hoverPhase runs 0 to 9; a time ending in 57 gives 5.
            const int m = static_cast<int>(((now % 100) + 100) % 100);
            if (m != 10 * hoverPhase) {
                hoverPhase = m / 10;
                setDirty(true);
            }
            return;
        }
    }
    // Reached only when no tag is under the pointer, because the loop returns on a hit.
    updateInfo();
}

void QxPresetTagCloud::draw(CDrawContext* context) {
    if (!isVisible() || !storage) return;
    context->setFontColor(kWhiteCColor);
    // The blend factor falls cubically with the remaining steps: 1 at 19, about 0.15 at 10, and 0
    // once the countdown ends.
    const double a =
        animationSteps >= 1 ? std::pow(static_cast<double>(animationSteps) / kAnimationSteps, 3.0) : 0.0;
    const bool listStyle1 = browser && browser->listStyle == 1;
    for (const QxTagInfoToDraw& entry : drawList) {
        if (entry.index < 0 || entry.index >= static_cast<int>(tagInfos.size())) continue;
        const QxTagInfo& info = tagInfos[entry.index];
        if (!info.visible) continue;
        CRect r = info.rect;
        if (a > 0) {
            const CRect& p = info.previousRect;
            // Each word starts at its previousRect and slides toward rect; the offsets are
            // truncated to whole pixels.
            const long dl = static_cast<long>((p.left - r.left) * a);
            const long dt = static_cast<long>((p.top - r.top) * a);
            const long dw = static_cast<long>((p.width() - r.width()) * a);
            const long dh = static_cast<long>((p.height() - r.height()) * a);
            r.left += dl;
            r.top += dt;
            r.right += dl + dw;
            r.bottom += dt + dh;
        }
        // The shimmer applies only after the animation ends, with alpha 255 - 10 × phase, from 255
        // down to 165.
        const unsigned alpha = (a == 0 && info.index == hoveredTag) ? 255u - 10u * hoverPhase : 255u;
        r.bound(size);
        // Words that touch or cross the control's top or left edge after bounding are skipped
        // rather than drawn.
        if (r.isEmpty() || r.left <= 0 || r.top <= 0) continue;
        const int sizeClass = std::clamp(entry.sizeClass, 0, kClasses - 1);
        const bool chosen = info.index >= 0 && static_cast<uint32_t>(info.index) < storage->numTags &&
                            storage->tagList[info.index].selected;
        if (!chosen) {
            if (!usePictureFonts) {
                context->setFont(font ? font : kNormalFont, classSizes[sizeClass]);
                context->drawString(info.name.c_str(), r, false, kCenterText);
            } else if (QxPictureFont* f = cloudFonts[sizeClass]) {
                if (alpha < 255)
                    f->drawAlphaBlend(context, r, info.name.c_str(), alpha, false, false);
                else
                    f->draw(context, r, info.name.c_str(), 0, false, 1);
            }
            continue;
        }
        // Chosen words are drawn at the largest class size with text fonts, or else with the large
        // or normal highlight font, and then framed by end caps.
        if (!usePictureFonts) {
            context->setFont(font ? font : kNormalFont, classSizes[kClasses - 1]);
            context->drawString(info.name.c_str(), r, false, kCenterText);
        } else if (QxPictureFont* f = sizeClass == 4 ? highlightFontLarge : highlightFont) {
            f->draw(context, r, info.name.c_str(), 0, false, 1);
        }
        CBitmap* left = sizeClass == 4 ? capLeftLarge : capLeft;
        CBitmap* right = sizeClass == 4 ? capRightLarge : capRight;
        // The caps sit one pixel lower for the smaller classes, unless the browser uses list style
        // 1.
        const long drop = (sizeClass == 4 || listStyle1) ? 0 : 1;
        if (left && left->checkInitialization()) {
            CRect cap(r.left - left->getWidth(), r.top + drop, r.left, r.top + drop + left->getHeight());
            cap.bound(size);
            left->draw(context, cap);
            if (right && right->checkInitialization()) {
                // The right cap copies the bounded left cap's size and is drawn only together with
                // the left cap.
                CRect capR(r.right, r.top + drop, r.right + cap.width(), r.top + drop + cap.height());
                capR.bound(size);
                right->draw(context, capR);
            }
        }
    }
}
