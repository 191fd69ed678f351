"""What FitResult adds to its fields (_results.py): to_dict(), the old dict
access and from_dict(), the fields read from a dict as lagfit --json gives it."""

from __future__ import annotations

import copy
import dataclasses
import math
import sys
import typing
import warnings
from typing import Any, Dict, Type, TypeVar

Result = TypeVar("Result", bound="ResultMethods")


def _from_json(hint: Any, value: Any, names: Dict[str, Any]) -> Any:
    """The attribute of annotation `hint` for the JSON value `value`."""
    origin = typing.get_origin(hint)
    arguments = typing.get_args(hint)
    if origin is typing.Union:  # Optional[X]
        return None if value is None else _from_json(arguments[0], value, names)
    if origin is tuple:
        if len(arguments) == 2 and arguments[1] is Ellipsis:
            return tuple(_from_json(arguments[0], v, names) for v in value or ())
        return tuple(_from_json(a, v, names) for a, v in zip(arguments, value))
    if hint is float:
        return math.nan if value is None else float(value)
    if hint in (int, bool, str):
        return hint(value)
    if dataclasses.is_dataclass(hint):
        hints = typing.get_type_hints(hint, names)
        return hint(**{f.name: _from_json(hints[f.name], value.get(f.name), names)
                       for f in dataclasses.fields(hint)})
    # A named tuple (Interval): its fields in order.
    hints = typing.get_type_hints(hint, names)
    return hint(*(_from_json(hints[name], v, names) for name, v in zip(hint._fields, value)))


class ResultMethods:
    """to_dict(), result[key] and from_dict() of FitResult."""

    __slots__ = ()
    _json: Dict[str, Any]

    def to_dict(self) -> Dict[str, Any]:
        """What ``lagfit --json`` gives for the same table and options: a new dict
        with its keys and numbers (a number that is not finite is None)."""
        return copy.deepcopy(self._json)

    def __getitem__(self, key: str) -> Any:
        """The old dict's value of `key`; use the attribute instead."""
        warnings.warn(
            f"fit() returns a FitResult: use result.{key} (or result.to_dict()[{key!r}]) "
            f"in place of result[{key!r}]",
            DeprecationWarning, stacklevel=2)
        return self.to_dict()[key]

    @classmethod
    def from_dict(cls: Type[Result], data: Dict[str, Any]) -> Result:
        """The result of a dict as ``lagfit --json`` gives it (one table's object)."""
        names = vars(sys.modules[cls.__module__])
        hints = typing.get_type_hints(cls, names)
        fields = {f.name: _from_json(hints[f.name], data.get(f.name), names)
                  for f in dataclasses.fields(cls) if f.name != "_json"}  # type: ignore[arg-type]
        return cls(**fields, _json=copy.deepcopy(data))  # type: ignore[call-arg]
