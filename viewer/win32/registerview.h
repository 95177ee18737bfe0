// The register view: a window beside the main one that lists the decoded function last read as a tree.
#pragma once

#include "decode.h"

#include <functional>
#include <string>
#include <vector>
#include <windows.h>
#include <commctrl.h>   // HTREEITEM

class RegisterView {
public:
    static constexpr const wchar_t *ClassName = L"TRegisterView";

    // Opens the window beside `owner`, or brings it forward where it is open.
    void Show(HWND owner, HINSTANCE instance);
    bool IsOpen() const { return Handle != nullptr; }

    // The rows to show (viewer/core/registerviewmodel.h). Where the same rows
    // come again (a re-read), only their texts change; otherwise the tree is
    // made anew with the open branches and the selected row the model gives,
    // `gridOffset` being the grid's current byte.
    // `marked` (empty, or one per row) are the rows a comparison changed,
    // drawn in the colour the grid marks a changed byte with.
    void SetRows(const std::vector<viewer::DetailRow> &rows, unsigned gridOffset, const std::vector<bool> &marked = {});
    // The change log's lines (viewer/core/changelog.h), under the tree.
    void SetLog(const std::vector<std::string> &lines);
    // A cell of the grid became current: the row the model gives for its byte is selected.
    void SelectOffset(unsigned offset);

    // The user selected a row that stands for bytes: its first offset.
    std::function<void(unsigned offset)> OnSelectOffset;
    // What Ctrl+C in the tree puts on the clipboard, and in the log.
    std::function<std::wstring()> CopyText, CopyLogText;

    HWND Handle = nullptr;
    HWND Tree = nullptr;
    HWND Log = nullptr;   // the change log, a list box

    RegisterView() = default;
    RegisterView(const RegisterView &) = delete;
    RegisterView &operator=(const RegisterView &) = delete;
    ~RegisterView();

private:
    LRESULT handle(UINT msg, WPARAM wParam, LPARAM lParam);
    // The row the tree's selection stands for, or -1.
    int SelectedRow() const;
    LRESULT notify(NMHDR *header);
    void rebuild(const std::vector<viewer::DetailRow> &rows, unsigned gridOffset);
    void select(int row);
    void copy();
    void setFont(int dpi);   // the tree's font at the window's DPI

    std::vector<viewer::DetailRow> rows_;
    std::vector<HTREEITEM> items_;   // one per row
    std::vector<bool> marked_;       // empty, or one per row
    void layOut(int width, int height);
    HFONT font_ = nullptr;
    bool selecting_ = false;   // a selection of ours, not the user's
    bool choosing_ = false;    // the grid is following a row the user chose
};
