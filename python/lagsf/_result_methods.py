"""What FitResult adds to its fields (_results.py): to_dict(), the old dict
access, from_dict() (the fields read from a dict as lagfit --json gives it),
summary() (lagfit's text report) and a repr of a few lines."""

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


def _number(value: Any) -> str:
    """A float in six significant digits, as the repr shows it; None as is."""
    if value is None:
        return "None"
    return f"{value:.6g}"


def _interval(interval: Any) -> str:
    return "None" if interval is None else f"({_number(interval[0])}, {_number(interval[1])})"


class ResultMethods:
    """to_dict(), result[key], from_dict(), summary() and the repr of FitResult."""

    __slots__ = ()
    _json: Dict[str, Any]
    _text: str

    def summary(self) -> str:
        """lagfit's text report of the result: what ``lagfit`` prints for the same
        table and options (its hints name lagfit's options: --points is ``points``).

        Raises
        ------
        ValueError
            For a result made by `from_dict`: the JSON holds no text.
        """
        if not self._text:
            raise ValueError("this result was made from a dict, whose JSON holds no text report; "
                             "fit() gives results with one")
        return self._text

    def __repr__(self) -> str:
        r: Any = self
        lines = [
            f"FitResult(table={r.table!r}, lags={tuple(r.lags)}, n_lags={r.n_lags}, "
            f"points={r.points}, weights={r.weights!r},",
            f"          hurst={_number(r.hurst)}, hurst_ci={_interval(r.hurst_ci)}, "
            f"interval={r.interval!r},",
            f"          slope={_number(r.slope)}, slope_ci={_interval(r.slope_ci)}, "
            f"estimator={r.estimator!r},",
        ]
        more = [f"ols_slope={_number(r.ols_slope)}", f"r2={_number(r.r2)}",
                f"warnings={[w.kind for w in r.warnings]}"]
        if r.orders:
            more.append(f"orders={[o.q for o in r.orders]}")
        if r.intermittency is not None:
            more.append(f"intermittency.lambda2={_number(r.intermittency.lambda2)}")
        if r.multifractal is not None:
            more.append(f"multifractal.p_value={_number(r.multifractal.p_value)}")
        lines.append("          " + ", ".join(more) + ")")
        return "\n".join(lines)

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
        every = dataclasses.fields(cls)
        fields = {f.name: _from_json(hints[f.name], data.get(f.name), names)
                  for f in every if not f.name.startswith("_")}
        return cls(**fields, _json=copy.deepcopy(data))  # type: ignore[call-arg]
