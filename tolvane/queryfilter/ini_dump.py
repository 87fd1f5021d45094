"""Prints every section and key of an INI file as Python's configparser reads it
(interpolation off, names as written, duplicates refused), one line each:
section|key|value, in file order.

    ini_dump.py FILE
"""
import configparser
import sys

parser = configparser.ConfigParser(interpolation=None)
parser.optionxform = str
with open(sys.argv[1], encoding="utf-8") as f:
    parser.read_file(f)
for section in parser.sections():
    for key, value in parser[section].items():
        print(f"{section}|{key}|{value}")
