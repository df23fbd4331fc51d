#!/usr/bin/env python3
"""Writes objectstore_fuzz's seeds into corpus/: the search page's code lists (Shift_JIS objectstore
documents of the tree, whole where they are small), the tests' prefecture list, and hand-made stores
with every value type, nested collections and bags, names in other cases and values that do not
convert."""
import os
import shutil

here = os.path.dirname(os.path.abspath(__file__))
top = os.path.normpath(os.path.join(here, "..", "..", ".."))
corpus = os.path.join(here, "corpus")
os.makedirs(corpus, exist_ok=True)

for name in ("SearchPropName.xml", "SearchRadius.xml", "TK99GenreCode.xml", "TownPageGenreCode.xml"):
    shutil.copy(os.path.join(top, "sidepanes", "code_lists", name), os.path.join(corpus, name))
shutil.copy(os.path.join(top, "corebag", "tests", "data", "PrefCode.xml"), os.path.join(corpus, "PrefCode.xml"))

seeds = {
    "every-type.xml": '<?xml version="1.0"?>\r\n<objectstore>\r\n<corebag>'
        '<property name="i2" vtype="2" value="-3"/><property name="i4" vtype="3" value="2147483647"/>'
        '<property name="r4" vtype="4" value="0.1"/><property name="r8" vtype="5" value="1e-300"/>'
        '<property name="cy" vtype="6" value="12.3456"/><property name="date" vtype="7" value="1999/12/31 23:59:59"/>'
        '<property name="text" vtype="8" value="a&amp;b&#x3042;"/><property name="bool" vtype="11" value="-1"/>'
        '<property name="u1" vtype="17" value="255"/><property name="i8" vtype="20" value="-9223372036854775808"/>'
        '<property name="empty" vtype="0" value=""/><property name="null" vtype="1"/><property name="plain" value="42"/>'
        '</corebag>\r\n</objectstore>\r\n',
    "nested.xml": '<objectstore><ObjectCollection><property name="Name" value="top"/>'
        '<objectcollection><propertybag><property name="Code" vtype="3" value="1"/></propertybag>'
        '<CoreBag><property name="Code" vtype="3" value="2"/></CoreBag></objectcollection>'
        '<object kind="unknown"/></ObjectCollection></objectstore>',
    "bad-values.xml": '<corebag><property name="bad" vtype="3" value="abc"/><property vtype="3" value="1"/>'
        '<property name="wide" vtype="70000" value="1"/><property name="neg" vtype="-1" value="1"/>'
        '<property name="arr" vtype="8195" value="1"/><property name="dup" value="1"/><property name="DUP" value="2"/>'
        '</corebag>',
}
for name, text in seeds.items():
    with open(os.path.join(corpus, name), "wb") as f:
        f.write(text.encode("utf-8"))
