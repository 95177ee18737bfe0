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

    // The rows to show, structure, register, field, as the decode gives them.
    // Where the same rows come again (a re-read), only their texts change;
    // otherwise the tree is made anew. The selected row stays selected either way.
    void SetRows(const std::vector<viewer::DetailRow> &rows);
    // A cell of the grid became current: its register's row is selected,
    // unless the selected row already stands for that byte.
    void SelectOffset(unsigned offset);

    // The user selected a row that stands for bytes: its first offset.
    std::function<void(unsigned offset)> OnSelectOffset;
    // What Ctrl+C in the tree puts on the clipboard.
    std::function<std::wstring()> CopyText;

    HWND Handle = nullptr;
    HWND Tree = nullptr;

    RegisterView() = default;
    RegisterView(const RegisterView &) = delete;
    RegisterView &operator=(const RegisterView &) = delete;
    ~RegisterView();

private:
    LRESULT handle(UINT msg, WPARAM wParam, LPARAM lParam);
    // The row the tree's selection stands for, or -1.
    int SelectedRow() const;
    LRESULT notify(NMHDR *header);
    void rebuild(const std::vector<viewer::DetailRow> &rows);
    void select(int row);
    void copy();
    void setFont(int dpi);   // the tree's font at the window's DPI

    std::vector<viewer::DetailRow> rows_;
    std::vector<HTREEITEM> items_;   // one per row
    HFONT font_ = nullptr;
    bool selecting_ = false;   // a selection of ours, not the user's
};
