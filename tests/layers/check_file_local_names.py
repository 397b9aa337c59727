#!/usr/bin/env python3
"""Refuses a file-local name defined in two source files that a unity batch may join.

The test build compiles each library's sources in unity batches (src/CMakeLists.txt). A name in an
anonymous namespace, or a static function or variable, is then shared by every file of the batch:
the same name twice stops the build, and two functions of one name with different parameters
silently become overloads, so a call may reach the other file's helper. Files listed in
TOLVANE_OWN_OBJECT_FILES compile alone and are not compared. A `using namespace X;` at the top of one
file reaches every later file of its batch, so a file-local name that X also declares is refused too.
Prints every name defined in more than one batched file of a library, exits 1 on any.
With `--self-test` checks its own reading first.
"""
import collections
import pathlib
import re
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from cxx_classes import strip  # noqa: E402
from tree_fixture import written_tree  # noqa: E402

KEYWORDS = {"if", "for", "while", "switch", "return", "sizeof", "alignof", "decltype", "noexcept",
            "static_assert", "requires", "throw", "catch", "operator", "alignas", "typeid"}
IDENT = re.compile(r"[A-Za-z_]\w*")


def file_local_names(text: str, namespace: str | None = None) -> set[str]:
    """Names declared at the top of an anonymous namespace, and static ones at namespace scope.
    With `namespace`, instead the names declared at the top of that named namespace."""
    code = strip(text)
    names = set()
    scopes = []  # "anon", a named namespace's name, or "other" for every open brace
    statement = ""
    for token in re.finditer(r"[{};]|[^{};]+", code):
        t = token.group(0)
        local_scope = "other" not in scopes
        in_anon = local_scope and "anon" in scopes
        prefix = "".join(s + "::" for s in scopes if s not in ("anon", ""))
        if namespace is not None:
            local_scope = scopes == [namespace]
            in_anon, prefix = True, ""
        if t == "{":
            head = statement.strip()
            if re.fullmatch(r"(inline\s+)?namespace", head):
                scopes.append("anon")
            elif re.fullmatch(r"(inline\s+)?namespace\s+[\w:]+", head):
                scopes.append(head.split()[-1])
            elif re.fullmatch(r'extern\s+"\s*"', head):
                scopes.append("anon" if in_anon else "")
            else:
                if local_scope:
                    names |= {prefix + n for n in declared(head, in_anon)}
                scopes.append("other")
            statement = ""
        elif t == "}":
            if scopes:
                scopes.pop()
            statement = ""
        elif t == ";":
            if local_scope:
                names |= {prefix + n for n in declared(statement.strip(), in_anon)}
            statement = ""
        else:
            statement += t
    return names


def declared(head: str, in_anon: bool) -> set[str]:
    head = re.sub(r"\s+", " ", head)
    head = re.sub(r"^template ?<.*?> ?", "", head)
    head = re.sub(r"\[\[.*?\]\] ?", "", head)
    if not in_anon and not re.match(r"(inline |constexpr )*static\b", head):
        return set()
    if not head or head.startswith(("using namespace", "friend ", "namespace ")) or re.match(r"using [\w:]+$", head):
        return set()
    m = re.match(r"using (\w+) ?=", head)
    if m:
        return {m.group(1)}
    m = re.match(r"(?:enum (?:class |struct )?|struct |class |union )(\w+)", head)
    if m:
        return {m.group(1)}
    before_init = re.split(r"(?<![=!<>])=(?!=)", head, maxsplit=1)[0]
    call = re.search(r"(\w+) ?\(", before_init)
    if call:
        name = call.group(1)
        if name in KEYWORDS or re.fullmatch(r"[A-Z][A-Z0-9_]+", name):
            return set()
        if re.search(r"\boperator\W*$", before_init[:call.start(1)]):
            return set()
        return {name}
    m = re.search(r"(\w+) ?(?:\[[^\]]*\] ?)*(?:\{.*)?$", before_init.strip())
    if m and m.group(1) not in KEYWORDS and len(IDENT.findall(before_init)) > 1:
        return {m.group(1)}
    return set()


def libraries(src: pathlib.Path) -> dict[str, list[str]]:
    """Each library's batched sources, as src/CMakeLists.txt sorts them."""
    cmake = (src / "CMakeLists.txt").read_text()
    own = re.search(r"set\(TOLVANE_OWN_OBJECT_FILES(.*?)\)", cmake, re.S)
    alone = set(own.group(1).split()) if own else set()
    libs = collections.defaultdict(list)
    for path in sorted(src.rglob("*.cpp")):
        rel = path.relative_to(src).as_posix()
        top = rel.split("/", 1)[0]
        if rel in alone or "/" not in rel:
            continue
        if top == "platform":
            lib = "platform"
        elif top in ("ui", "tray") or "/views/" in rel:
            lib = "widgets"
        elif top == "app":
            lib = "app"
        else:
            lib = "logic"
        libs[lib].append(rel)
    return libs


USING_NAMESPACE = re.compile(r"^using namespace (\w+) ?;", re.M)


def namespace_names(src: pathlib.Path, namespace: str) -> set[str]:
    """What the project's sources declare at the top of a named namespace."""
    names = set()
    for path in src.rglob("*"):
        if path.suffix in (".h", ".cpp"):
            text = path.read_text(errors="replace")
            if re.search(rf"\bnamespace {namespace}\b", text):
                names |= file_local_names(text, namespace)
    return names


def clashes(src: pathlib.Path):
    for lib, files in sorted(libraries(src).items()):
        owners = collections.defaultdict(list)
        opened = collections.defaultdict(list)  # namespace -> files that open it for their batch
        for rel in files:
            text = (src / rel).read_text(errors="replace")
            for name in file_local_names(text):
                owners[name].append(rel)
            for namespace in USING_NAMESPACE.findall(strip(text)):
                if namespace not in ("std", "Qt"):
                    opened[namespace].append(rel)
        for name, where in sorted(owners.items()):
            if len(where) > 1:
                yield lib, name, where
        for namespace, users in sorted(opened.items()):
            for name in sorted(namespace_names(src, namespace) & set(owners)):
                where = [rel for rel in owners[name] if rel not in users]
                if where:
                    yield lib, name, where + [f"'using namespace {namespace}' in {', '.join(users)}"]


def self_test():
    text = """
#include <QString>
#define HELPER(x) x
namespace {
constexpr int kRadius = 4;
const QString kName = QStringLiteral("a;{b}");
QString label(int value, bool wide = false) { return {}; }
template <typename T>
T clampTo(T v) { return v; }
struct Row { int a; void f() { int inner = 0; } };
enum class Kind { A, B };
using Rows = QList<Row>;
using Outside::Reply;
auto pick = [](int x) { return x; };
bool operator==(const Row &, const Row &) { return true; }
Q_LOGGING_CATEGORY(lc, "x")
}
static int counter = 0;
static QString shortText(const QString &text) { char c = '{'; return text; }
namespace Named {
int visible() { return 1; }
namespace { int hidden() { return 2; } }
}
int exported(int v) { static int kept = 0; return v; }
QString Named::member() const { return R"(a { b)"; }
"""
    want = {"kRadius", "kName", "label", "clampTo", "Row", "Kind", "Rows", "pick", "counter",
            "shortText", "Named::hidden"}
    got = file_local_names(text)
    if got != want:
        print(f"self-test: read {sorted(got)}, wanted {sorted(want)}")
        return False
    got = file_local_names(text, "Named")
    if got != {"visible"}:
        print(f"self-test: read {sorted(got)} in Named, wanted ['visible']")
        return False
    # A helper another file's `using namespace` reaches, and a same-named one only in a library of its own.
    files = {
        "CMakeLists.txt": "set(TOLVANE_OWN_OBJECT_FILES\n)\n",
        "ui/Kit.h": "namespace Kit {\nQWidget* row(QWidget* parent);\n}  // namespace Kit\n",
        "ui/Kit.cpp": "namespace Kit {\nQWidget* row(QWidget* parent) { return parent; }\n}  // namespace Kit\n",
        "ui/Menu.cpp": "using namespace Kit;\nvoid menu() { row(nullptr); }\n",
        "feature/views/Page.cpp": "namespace {\nQWidget* row(QWidget* parent, int) { return parent; }\n}\n",
        "feature/Engine.cpp": "namespace {\nint row(int x) { return x; }\n}\n",
    }
    with written_tree(files) as src:
        got = [(lib, name, where[0]) for lib, name, where in clashes(src)]
        if got != [("widgets", "row", "feature/views/Page.cpp")]:
            print(f"self-test: found {got}, wanted the page's row only")
            return False
    return True


def main():
    args = sys.argv[1:]
    if args and args[0] == "--self-test":
        if not self_test():
            sys.exit(2)
        args = args[1:]
    src = pathlib.Path(args[0] if args else pathlib.Path(__file__).resolve().parents[2] / "src")
    found = list(clashes(src))
    for lib, name, where in found:
        print(f"{lib}: '{name}' is file-local in {', '.join(where)}: rename it, share it, "
              "or list all but one of these files in TOLVANE_OWN_OBJECT_FILES")
    print(f"{len(found)} file-local names defined twice in a library")
    sys.exit(1 if found else 0)


if __name__ == "__main__":
    main()
