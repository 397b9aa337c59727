"""Reads the classes of a C++ header as text: each class (or struct) with a body, its bases, whether
it declares a pure virtual function, and the declarations of its public surface.

A public declaration is one statement of a public (or signals) section at the class's own depth: a
method, an inline method with its body, a field, a constant, a using-alias or a nested type (one,
whatever it holds). Friends, static_asserts, deleted functions and Qt's markers (Q_OBJECT,
Q_PROPERTY(...)) are no members. Comments, strings and preprocessor lines are skipped. This is a
reading, not a compiler: it is made for the project's own headers.
"""
import re
from dataclasses import dataclass, field

ACCESS = {
    "public": "public", "protected": "protected", "private": "private",
    "signals": "public", "Q_SIGNALS": "public",
    "public slots": "public", "public Q_SLOTS": "public",
    "protected slots": "protected", "protected Q_SLOTS": "protected",
    "private slots": "private", "private Q_SLOTS": "private",
}


@dataclass
class CxxClass:
    name: str          # qualified by its enclosing classes: Outer::Inner
    kind: str          # "class" or "struct"
    line: int
    bases: list = field(default_factory=list)
    public: list = field(default_factory=list)  # the public declarations, each as one line of text
    pure_virtual: bool = False
    has_methods: bool = False

    def counted(self) -> bool:
        """A struct of plain fields is a record, not a class with a surface."""
        return self.kind == "class" or self.has_methods


def strip(text: str) -> str:
    """Blanks comments, string and character literals and preprocessor lines, keeping line breaks."""
    out, i, n = [], 0, len(text)
    at_line_start = True
    while i < n:
        c = text[i]
        if at_line_start and c == "#":
            j = i
            while True:  # a directive continued with backslashes
                k = text.find("\n", j)
                if k < 0:
                    k = n
                if k > 0 and text[k - 1] == "\\" and k < n:
                    j = k + 1
                    continue
                break
            out.append("\n" * text.count("\n", i, k))
            i = k
            continue
        if c == "\n":
            at_line_start = True
            out.append(c)
            i += 1
            continue
        if not c.isspace():
            at_line_start = False
        if text.startswith("//", i):
            k = text.find("\n", i)
            i = n if k < 0 else k
        elif text.startswith("/*", i):
            k = text.find("*/", i + 2)
            k = n if k < 0 else k + 2
            out.append("\n" * text.count("\n", i, k))
            i = k
        elif c == 'R' and text.startswith('R"', i) and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            m = re.match(r'R"([^(\s]*)\(', text[i:])
            end = text.find(")" + m.group(1) + '"', i) if m else -1
            k = n if end < 0 else end + len(m.group(1)) + 2
            out.append('""' + "\n" * text.count("\n", i, k))
            i = k
        elif c in "\"'":
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            out.append(c + c)
            i = j + 1
        else:
            out.append(c)
            i += 1
    return "".join(out)


QT_MARKERS = re.compile(r"\bQ_(?!SIGNALS\b|SLOTS\b)[A-Z_]+\b(\s*\((?:[^()]|\([^()]*\))*\))?")
HEAD = re.compile(r"(?<![\w:])(class|struct)\s+((?:\w+\s+)*?)(\w+)\s*(final\s*)?(:[^;{}()]*)?\{")


def matching(text: str, open_at: int) -> int:
    """The index of the bracket closing the one at open_at (or the text's end)."""
    pairs = {"{": "}", "(": ")", "[": "]"}
    depth, i, n = 0, open_at, len(text)
    opener, closer = text[open_at], pairs[text[open_at]]
    while i < n:
        if text[i] == opener:
            depth += 1
        elif text[i] == closer:
            depth -= 1
            if depth == 0:
                return i
        i += 1
    return n - 1


def without_angles(text: str) -> str:
    """Drops template argument lists, so function<void(int)> reads as one type."""
    previous = None
    while previous != text:
        previous = text
        text = re.sub(r"<[^<>;{}]*>", "", text)
    return text


def is_method(statement: str) -> bool:
    head = statement.split("=", 1)[0] if not re.search(r"\boperator\s*[=!<>]", statement) else statement
    head = without_angles(head.split("{", 1)[0])
    return bool(re.search(r"(\b\w+|\boperator\W+|~\w+)\s*\(", head))


def statements(body: str):
    """Yields (access label or None, text) for each statement at the body's own depth; a label
    comes as its own item."""
    current, i, n = [], 0, len(body)
    while i < n:
        c = body[i]
        if c in "{([":
            j = matching(body, i)
            current.append(body[i:j + 1])
            i = j + 1
            if c == "{":
                nxt = re.match(r"\s*(.)", body[i:], re.S)
                # An inline body ends its statement; a braced initialiser or a type body goes on
                # to its ';' (or to the next initialiser of a constructor).
                if not nxt or nxt.group(1) not in ";,{=)":
                    text = "".join(current).strip()
                    if text and not re.match(r"(class|struct|union|enum)\b", text):
                        yield None, text
                        current = []
            continue
        if c == ";":
            text = "".join(current).strip()
            if text:
                yield None, text
            current = []
        elif c == ":" and body[i:i + 2] != "::" and (i == 0 or body[i - 1] != ":"):
            label = " ".join("".join(current).split())
            if label in ACCESS:
                yield label, None
                current = []
            else:
                current.append(c)
        else:
            current.append(c)
        i += 1
    text = "".join(current).strip()
    if text:
        yield None, text


def classes(text: str):
    """Every class or struct with a body in the text, nested ones too (named Outer::Inner)."""
    clean = QT_MARKERS.sub(lambda m: "\n" * m.group(0).count("\n"), strip(text))
    found = []
    spans = []  # (open, close, name) of the classes seen, to qualify nested ones
    for head in HEAD.finditer(clean):
        before = clean[:head.start()].rstrip()
        if before.endswith("enum") or re.search(r"\bfriend$", before):
            continue
        open_at = head.end() - 1
        close_at = matching(clean, open_at)
        name = head.group(3)
        outer = [s for s in spans if s[0] < open_at < s[1]]
        if outer:
            name = max(outer, key=lambda s: s[0])[2] + "::" + name
        spans.append((open_at, close_at, name))
        bases = [re.findall(r"[\w:]+", base)[-1].split("::")[-1]
                 for base in without_angles((head.group(5) or ":")[1:]).split(",") if base.strip()]
        item = CxxClass(name=name, kind=head.group(1), line=clean.count("\n", 0, head.start()) + 1, bases=bases)
        access = "private" if item.kind == "class" else "public"
        for label, statement in statements(clean[open_at + 1:close_at]):
            if label:
                access = ACCESS[label]
                continue
            flat = " ".join(statement.split())
            if re.search(r"\)[\w\s&]*=\s*0$", flat):
                item.pure_virtual = True
            nested = re.match(r"(template\s*<[^{]*>\s*)?(class|struct|union|enum)\b", flat)
            if is_method(flat) and not nested and not flat.startswith(("friend ", "static_assert")):
                item.has_methods = True
            if access != "public":
                continue
            if flat.startswith(("friend ", "static_assert")) or re.search(r"=\s*delete$", flat):
                continue
            item.public.append(flat if len(flat) <= 100 else flat[:97] + "...")
        found.append(item)
    return found
