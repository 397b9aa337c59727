"""The small source trees the checkers' self-tests run on: written to a folder that is gone after."""
import contextlib
import pathlib
import tempfile


@contextlib.contextmanager
def written_tree(files):
    """`files` maps a path inside the folder to its text; yields the folder."""
    with tempfile.TemporaryDirectory() as folder:
        root = pathlib.Path(folder)
        for name, text in files.items():
            (root / name).parent.mkdir(parents=True, exist_ok=True)
            (root / name).write_text(text)
        yield root
