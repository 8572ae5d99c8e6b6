"""The zelk options of a workflow run, read as zelk's command line reads them.

The workflow passes the user's option string to zelk unchanged, but it must
know the output mode (for the join and the summary), the sort code and the
thread count, and it refuses the options it sets itself.
"""

import re
import shlex

# Options without a value; every other option consumes the next argument,
# whatever it looks like (so values may begin with '-').
FLAGS = {"-h", "--help", "-v", "--version", "-l", "--lowercase", "-q", "--quiet"}

# Names of the -d modes, by number.
MODE_NAMES = ["positions", "text", "blastlike", "light", "bedlike", "psl",
              "maf", "sam", "paf", "blast6", "bed12"]

# zelk reads integers like strtol: blanks, a sign, digits, then anything.
_LEADING_INT = re.compile(r"[ \t\n\v\f\r]*([+-]?[0-9]+)")


class OptionError(ValueError):
    """An option string the workflow cannot use; the message says why."""


def leading_int(text, option):
    match = _LEADING_INT.match(text)
    if match is None:
        raise OptionError(f'"{option}" is not followed by an integer')
    return int(match.group(1))


class Options:
    """The words of an option string, read as (option, value) pairs in order."""

    def __init__(self, text):
        self.words = shlex.split(text or "")
        self.pairs = []  # (option form, value or None for a flag)
        i = 0
        while i < len(self.words):
            word = self.words[i]
            if not word.startswith("-"):
                raise OptionError(
                    f'"{word}" in options looks like a file name; give the files '
                    "through the workflow's config (genomes=, query=, subject=)")
            if word in FLAGS:
                self.pairs.append((word, None))
                i += 1
                continue
            if i + 1 >= len(self.words):
                hint = ""
                if word in ("-p", "--pattern"):
                    # Snakemake reads --config values as YAML, where " #" starts a comment.
                    hint = ("; in --config, quote a value holding '#' for YAML: "
                            "options=\"'-p ###-#@-##@##'\"")
                raise OptionError(f'"{word}" in options is not followed by its value{hint}')
            self.pairs.append((word, self.words[i + 1]))
            i += 2

    def last(self, *forms):
        """The value of the last of these forms given (a later option wins), or None."""
        for form, value in reversed(self.pairs):
            if form in forms:
                return value
        return None

    def given(self, *forms):
        return any(form in forms for form, _ in self.pairs)

    def mode(self):
        """The -d mode number (1 when -d is not given)."""
        value = self.last("-d", "--display")
        if value is None:
            return 1
        if value in MODE_NAMES:
            return MODE_NAMES.index(value)
        return leading_int(value, "-d")

    def sort_code(self):
        value = self.last("-s", "--sort")
        return 70 if value is None else leading_int(value, "-s")

    def threads(self):
        value = self.last("-j", "--threads")
        return 1 if value is None else max(1, leading_int(value, "-j"))

    def refuse(self, forms, why):
        for form, _ in self.pairs:
            if form in forms:
                raise OptionError(f'"{form}" cannot be given in options: {why}')
