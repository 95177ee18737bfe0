// The register view's rules as pure functions over the decoder's rows.
#include "registerviewmodel.h"

#include <algorithm>
#include <map>
#include <tuple>

namespace viewer::registerview {

namespace {

bool covers(const DetailRow &row, unsigned offset)
{
    return row.width != 0 && offset >= row.offset && offset - row.offset < row.width;
}

bool hasRowsBelow(const std::vector<DetailRow> &rows, size_t i)
{
    return i + 1 < rows.size() && rows[i + 1].depth > rows[i].depth;
}

int indexOf(const std::vector<RowKey> &keys, const RowKey &key)
{
    const auto at = std::find(keys.begin(), keys.end(), key);
    return at == keys.end() ? -1 : int(at - keys.begin());
}

}  // namespace

std::vector<DetailRow> rows(const DecodedFunction &decoded, bool extendedReadable)
{
    std::vector<DetailRow> shown = detailRows(decoded);
    if (!extendedReadable && hasExtendedSpace(decoded))
        shown.push_back({0, ExtendedSpaceUnavailable, 0, 0});
    return shown;
}

std::vector<RowKey> keysOf(const std::vector<DetailRow> &rows)
{
    std::map<std::tuple<int, unsigned, unsigned>, int> seen;
    std::vector<RowKey> keys;
    keys.reserve(rows.size());
    for (const DetailRow &row : rows)
        keys.push_back({row.depth, row.offset, row.width, seen[{row.depth, row.offset, row.width}]++});
    return keys;
}

std::vector<int> parentsOf(const std::vector<DetailRow> &rows)
{
    std::vector<int> parents;
    std::vector<int> open;   // the last row of each depth above the current one
    for (size_t i = 0; i < rows.size(); ++i) {
        // A row deeper than one below the last is put one below it.
        const size_t depth = std::min(size_t(std::max(rows[i].depth, 0)), open.size());
        open.resize(depth);
        parents.push_back(depth == 0 ? -1 : open.back());
        open.push_back(int(i));
    }
    return parents;
}

std::optional<unsigned> gridOffsetOf(const DetailRow &row)
{
    if (row.width == 0 || row.offset >= 256)
        return std::nullopt;
    return row.offset;
}

int rowForOffset(const std::vector<DetailRow> &rows, int current, unsigned offset)
{
    if (current >= 0 && size_t(current) < rows.size() && rows[size_t(current)].depth >= 1 &&
        covers(rows[size_t(current)], offset))
        return current;
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].depth == 1 && covers(rows[i], offset))
            return int(i);
    return -1;
}

bool sameLayout(const std::vector<DetailRow> &before, const std::vector<DetailRow> &now)
{
    return keysOf(before) == keysOf(now);
}

void openParents(const std::vector<DetailRow> &rows, ViewState &state, int row)
{
    state.open.resize(rows.size(), false);
    const std::vector<int> parents = parentsOf(rows);
    for (int at = row >= 0 && size_t(row) < rows.size() ? parents[size_t(row)] : -1; at >= 0; at = parents[size_t(at)])
        state.open[size_t(at)] = true;
}

ViewState stateFor(const std::vector<DetailRow> &before, const ViewState &was, const std::vector<DetailRow> &now,
                   unsigned gridOffset)
{
    const std::vector<RowKey> oldKeys = keysOf(before), newKeys = keysOf(now);
    ViewState state;
    state.open.resize(now.size(), false);
    for (size_t i = 0; i < now.size(); ++i) {
        const int old = indexOf(oldKeys, newKeys[i]);
        if (old >= 0 && hasRowsBelow(before, size_t(old)))
            state.open[i] = size_t(old) < was.open.size() && was.open[size_t(old)];
        else
            state.open[i] = now[i].depth == 0 && hasRowsBelow(now, i);
    }
    if (was.current >= 0 && size_t(was.current) < oldKeys.size())
        state.current = indexOf(newKeys, oldKeys[size_t(was.current)]);
    if (state.current < 0)
        state.current = rowForOffset(now, -1, gridOffset);
    openParents(now, state, state.current);
    return state;
}

Frame placeBeside(const Frame &form, const Frame &workArea, int dpi)
{
    const int preferred = PreferredWidth * dpi / 96, least = MinimumWidth * dpi / 96;
    const int rightRoom = workArea.left + workArea.width - (form.left + form.width);
    const int leftRoom = form.left - workArea.left;
    const bool right = rightRoom >= preferred || (leftRoom < preferred && rightRoom >= leftRoom);
    const int width = std::max(std::min(preferred, right ? rightRoom : leftRoom), least);
    const int left = right ? std::min(form.left + form.width, workArea.left + workArea.width - width)
                           : std::max(form.left - width, workArea.left);
    return {left, form.top, width, form.height};
}

}  // namespace viewer::registerview
