// Waits for a state give up only when the test would: on a loaded machine a lazily loaded view,
// with the first transform of its modules, takes seconds, well past the library's own 1 s.
import { configure } from "@testing-library/dom";

configure({ asyncUtilTimeout: 30_000 });
