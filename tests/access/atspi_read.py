"""Reads the grid window's table through AT-SPI, as a screen reader does, and checks one row."""
import sys
import time

import pyatspi


def find(node, pred, depth=0):
    if node is None or depth > 30:
        return None
    if pred(node):
        return node
    for i in range(node.childCount):
        found = find(node.getChildAtIndex(i), pred, depth + 1)
        if found:
            return found
    return None


def main():
    deadline = time.time() + 20
    table = None
    while table is None and time.time() < deadline:
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            table = app and find(app, lambda n: n.getRoleName() == "table" and n.name == "缴款记录")
            if table:
                break
        if table is None:
            time.sleep(0.3)
    if table is None:
        print("FAIL: no table named 缴款记录 on the accessibility bus")
        return 1
    t = table.queryTable()
    headers = [t.getColumnDescription(c) for c in range(t.nColumns)]
    row = [t.getAccessibleAt(1, c) for c in range(t.nColumns)]
    names = [c.name for c in row]
    print("rows", t.nRows, "columns", t.nColumns, "headers", headers)
    print("row 1", names, "selected", t.isRowSelected(1),
          "checked", row[0].getState().contains(pyatspi.STATE_CHECKED))
    checks = [
        (t.nRows == 3 and t.nColumns == 3, "3 rows and 3 columns"),
        (headers == ["", "姓名", "应补/退税额"], "column headers"),
        (names == ["选择第2行", "李四", "35.5"], "cell texts of row 1 (the tick cell named)"),
        (t.isRowSelected(1) and not t.isRowSelected(0), "row 1 selected, row 0 not"),
        (row[0].getState().contains(pyatspi.STATE_CHECKED), "row 1 ticked"),
        (row[1].getRoleName() == "table cell", "cell role"),
    ]
    failed = [what for ok, what in checks if not ok]
    for what in failed:
        print("FAIL:", what)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
