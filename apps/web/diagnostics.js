// The page's logs for zmyrkStats() (the benchmark reads them): lists kept to their newest
// entries.
function keep(list, value) {
  const kLogLength = 4096;
  list.push(value);
  if (list.length > kLogLength) list.splice(0, list.length - kLogLength);
}
