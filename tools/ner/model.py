"""The recogniser's network: character and hashed character-bigram embeddings, dilated convolutions.

Input and output are the runtime's: "input_ids", "attention_mask", "token_type_ids" (int64 [1, n]) ->
"logits" (float [1, n, labels]). The bigram features are computed inside the graph from the ids (a
hash of each token's id with its left and right neighbour's), so the runtime feeds single-character
tokens only. Every layer is a convolution, which exports to plain ONNX Conv and runs well on one core.

With a lexicon (lexicon.py), each position also gets flags of the dictionary words of 2 to 8 tokens
that begin, continue or end there, by length and tag group: the n-grams' hashes are computed in the
graph from the ids and looked up in a constant table the model carries (not trained).
"""

import torch
from torch import nn

import lexicon as LX

HASH_MUL = 1000003


class Recogniser(nn.Module):
    def __init__(
        self,
        vocab_size,
        labels,
        char_dim=128,
        bigram_dim=48,
        bigram_buckets=1 << 17,
        channels=256,
        dilations=(1, 2, 4, 1),
        dropout=0.25,
        lstm=0,
        lexicon=False,
    ):
        super().__init__()
        self.bigram_buckets = bigram_buckets
        self.lexicon = lexicon
        # Sparse gradients: a step updates only the rows its batch uses.
        self.char_emb = nn.Embedding(vocab_size, char_dim, sparse=True)
        self.bigram_emb = nn.Embedding(bigram_buckets, bigram_dim, sparse=True)
        in_dim = char_dim + 2 * bigram_dim
        if lexicon:
            # The dictionary's table (lexicon.build_table; a checkpoint carries it), and the powers of two
            # that pick the group flags out of an entry.
            self.register_buffer("lex_table", torch.zeros(LX.TABLE_SIZE, dtype=torch.int16))
            self.register_buffer("lex_bits", torch.tensor([1 << g for g in range(len(LX.GROUPS))]), persistent=False)
            in_dim += LX.N_FEATURES
        self.type_emb = nn.Embedding(2, in_dim)
        nn.init.zeros_(self.type_emb.weight)
        self.drop = nn.Dropout(dropout)
        self.inp = nn.Conv1d(in_dim, channels, 3, padding=1)
        self.blocks = nn.ModuleList(nn.Conv1d(channels, channels, 3, padding=d, dilation=d) for d in dilations)
        # Optionally a bidirectional LSTM over the convolutions' output: the convolutions see 31
        # characters around a token, the LSTM the whole window (long organisation names, a name's
        # role stated far away). Its output joins the convolutions' in the per-token layer.
        self.lstm = nn.LSTM(channels, lstm, batch_first=True, bidirectional=True) if lstm else None
        self.out = nn.Conv1d(channels + 2 * lstm, labels, 1)

    def bigrams(self, ids):
        # Left neighbour's id (0 = [PAD] before the first position) and right neighbour's.
        left = nn.functional.pad(ids, (1, 0))[:, :-1]
        right = nn.functional.pad(ids, (0, 1))[:, 1:]
        lb = torch.remainder(left * HASH_MUL + ids, self.bigram_buckets)
        rb = torch.remainder(ids * HASH_MUL + right, self.bigram_buckets)
        return lb, rb

    def lexicon_features(self, ids):
        """[b, n, N_FEATURES] floats: per length bucket, role (begins, continues, ends) and tag group, 1
        where a dictionary word of that kind covers the position that way."""
        n = ids.shape[1]
        # Ids past the end are [PAD] (0): an n-gram running over the end holds [SEP] and is no word.
        padded = nn.functional.pad(ids, (0, LX.MAX_LEN - 1))
        h = padded
        per_bucket = [[] for _ in range(LX.BUCKETS)]
        for length in range(2, LX.MAX_LEN + 1):
            # Rolling hash: h[i] covers ids i .. i + length - 1.
            h = torch.remainder(h[:, :-1] * LX.HASH_MUL + padded[:, length - 1 :], LX.HASH_MOD)
            start = h[:, :n]
            slot = torch.remainder(start, LX.TABLE_SIZE)
            fp = torch.remainder(torch.div(start, LX.TABLE_SIZE, rounding_mode="floor"), LX.FP_LEVELS)
            entry = self.lex_table[slot].long()
            flags = torch.remainder(entry, 16) * (torch.div(entry, 16, rounding_mode="floor") == fp).long()
            bits = torch.remainder(torch.div(flags.unsqueeze(-1), self.lex_bits, rounding_mode="floor"), 2)
            bits = bits.to(torch.float32)  # [b, n, groups]: a word starts at i
            # The same flags shifted to the positions the word covers.
            shifted = [nn.functional.pad(bits, (0, 0, k, 0))[:, :n] for k in range(1, length)]
            begins = bits
            ends = shifted[-1]
            inside = shifted[0]
            for t in shifted[1:-1]:
                inside = torch.maximum(inside, t)
            if length == 2:
                inside = torch.zeros_like(bits)
            per_bucket[LX.bucket(length)].append(torch.cat([begins, inside, ends], dim=-1))
        feats = []
        for group in per_bucket:
            f = group[0]
            for g in group[1:]:
                f = torch.maximum(f, g)
            feats.append(f)
        return torch.cat(feats, dim=-1)

    def forward(self, input_ids, attention_mask, token_type_ids):
        lb, rb = self.bigrams(input_ids)
        parts = [self.char_emb(input_ids), self.bigram_emb(lb), self.bigram_emb(rb)]
        if self.lexicon:
            parts.append(self.lexicon_features(input_ids))
        x = torch.cat(parts, dim=-1)
        x = x + self.type_emb(token_type_ids)
        # Positions outside the mask are zeros in front of every convolution, as the padding at a
        # window's ends is: the runtime packs short stretches into one window with masked places
        # between them, and each stretch is read as if it were alone. Training batches hold sentences
        # of one length (no padding), so there the mask is all ones and changes nothing.
        mask = attention_mask.unsqueeze(-1).to(x.dtype)  # [b, n, 1]
        x = (self.drop(x) * mask).transpose(1, 2)  # [b, c, n]
        x = torch.relu(self.inp(x))
        channel_mask = mask.transpose(1, 2)  # [b, 1, n]
        for conv in self.blocks:
            x = x + torch.relu(conv(x * channel_mask))
        if self.lstm is not None:
            h, _ = self.lstm(self.drop(x).transpose(1, 2))  # [b, n, 2 * lstm]
            x = torch.cat([x, h.transpose(1, 2)], dim=1)
        return self.out(self.drop(x)).transpose(1, 2)  # [b, n, labels]
