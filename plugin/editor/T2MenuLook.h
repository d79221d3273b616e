#pragma once
// The editor's menu look for option menus, its row drawings, and the list-view scrollbar skin.
#include "QxOptionMenu.h"

class QxListView;
class T2EditorGui;

// Colours, fonts, insets, list background and row drawing of the editor's menus; returns menu.
QxOptionMenu* prepareOutlookMenu(QxOptionMenu* menu, T2EditorGui* editor, bool mouseOverColors,
                                 bool withoutSelected);
// Rows in the medium font, the current entry on a selection bar.
void drawMenuFunction(QxOptionMenu* menu, VSTGUI::CDrawContext* context, const VSTGUI::CRect& row,
                      QxOptionMenuEntryInfo* entry, bool hovered, int index);
// As drawMenuFunction without the selection bar.
void drawMenuFunctionWithoutSelected(QxOptionMenu* menu, VSTGUI::CDrawContext* context,
                                     const VSTGUI::CRect& row, QxOptionMenuEntryInfo* entry, bool hovered,
                                     int index);
// The editor's scrollbar skin for a list view.
void prepareScrollBar(QxListView* list, T2EditorGui* editor);
